#!/usr/bin/env bash
# Writes a scene whose spheres the octree cannot divide, to standard output:
# the layouts that crowd its leaves.
#   bench/make_crowd_scene.sh FAMILY N
# FAMILY is one of
#   concentric  N spheres about one centre, radii 1 to 100
#   twoplaces   N spheres of radius 10, half at one point, half at another
#   onespot     N spheres of radius 10 at one point
#   ball        N spheres of radius up to 3, centres in a unit ball, otree 7, 20
#   tiny        N near-concentric spheres at 1e-6 scale, mixed surfaces,
#               otree 10, 100
set -euo pipefail
family=$1
n=$2
awk -v family="$family" -v n="$n" 'BEGIN {
  srand(1);
  scale = 1;
  if (family == "ball") { scale = 0.04; print "otree 7, 20;"; }
  if (family == "tiny") { scale = 1e-8; print "otree 10, 100;"; }
  printf "camera picture, 160, 120, 200, (0, %.20f, %.20f), <0, -10, 0>;\n", -60 * scale, -400 * scale;
  print "outputto \"crowd.bmp\";";
  print "background color, (0.2, 0.3, 0.5);";
  print "texture grey, color, (0.8, 0.8, 0.8);";
  print "texture red, color, (0.9, 0.3, 0.2);";
  print "surface floor, shaded, grey;";
  print "surface ball, shaded, red;";
  print "surface shiny, metalic;";
  print "blend solid, total;";
  print "blend half, partial, (50, 60, 70);";
  printf "shape ground, wall, (0, %.20f, 0), (0, -1, 0);\n", 120 * scale;
  print "object ground, floor, solid;";
  for (i = 0; i < n; i++) {
    if (family == "concentric") {
      x = 0; y = 0; z = 0; r = 1 + 99 * (i + 1) / n;
    } else if (family == "twoplaces") {
      x = (i % 2) ? 30 : -30; y = 0; z = 0; r = 10;
    } else if (family == "onespot") {
      x = 0; y = 0; z = 0; r = 10;
    } else if (family == "ball") {
      do { x = 2 * rand() - 1; y = 2 * rand() - 1; z = 2 * rand() - 1; } while (x * x + y * y + z * z > 1);
      r = 3 * rand() + 0.01;
      x *= 25; y *= 25; z *= 25; r *= 25;
    } else {
      x = 1e-3 * (rand() - 0.5); y = 1e-3 * (rand() - 0.5); z = 1e-3 * (rand() - 0.5);
      r = 10 + 90 * rand();
    }
    printf "shape s%d, sphere, (%.20f, %.20f, %.20f), %.20f;\n", i, x * scale, y * scale, z * scale, r * scale;
    if (family == "tiny" && i % 3 == 1) printf "object s%d, shiny, half;\n", i;
    else if (family == "tiny" && i % 3 == 2) printf "object s%d, ball, half;\n", i;
    else printf "object s%d, ball, solid;\n", i;
  }
  print "light ambient, (0.1, 0.1, 0.1);";
  printf "light point, (%.20f, %.20f, %.20f), (0.5, 0.5, 0.5);\n", -300 * scale, -500 * scale, -300 * scale;
  print "light parallel, (0.3, -1, 0.2), (0.2, 0.2, 0.2);";
}'
