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
# and the thin layouts, whose spheres each overlap their neighbours:
#   line        N spheres strung along the x axis
#   deepline    the same under otree 7, 2
#   diagonal    N spheres strung along the diagonal of a cube
#   ring        N beads on a circle in the plane y = 0
#   sheet       N spheres on a square lattice in the plane y = 0
#   helix       N beads on a helix of five turns about the y axis
#   copies      N spheres at 1:1000 scale, each at a random point or a copy
#               of an earlier one, wide enough to overlap by the dozen,
#               otree 10, 100
#   seethrough  the same nested spheres at three places, N in all, every
#               other one see-through, 120 by 60 pixels
#   stacks1 ... stacks5  N spheres stacked as exact copies at one to five
#               spots, every other one see-through, inside a mirror box
#               that holds the camera and the lamps
#   deep        N wide spheres overlapping (some of them inner spheres)
#               under otree 8, 64: a deep tree whose leaves list most of
#               them
# DEPTH and OBJS, where given, replace the family's otree settings.
#   bench/make_crowd_scene.sh FAMILY N [DEPTH OBJS]
set -euo pipefail
family=$1
n=$2
otree=${3:+$3, $4}
awk -v family="$family" -v n="$n" -v otree="$otree" 'BEGIN {
  srand(1);
  scale = 1;
  spots = 0;
  if (family ~ /^stacks[1-5]$/) { spots = substr(family, 7) + 0; family = "stacks"; }
  if (family == "ball") { scale = 0.04; if (otree == "") otree = "7, 20"; }
  if (family == "tiny") { scale = 1e-8; if (otree == "") otree = "10, 100"; }
  if (family == "copies") { scale = 1e-3; if (otree == "") otree = "10, 100"; }
  if (family == "deepline") { family = "line"; if (otree == "") otree = "7, 2"; }
  if (family == "deep" && otree == "") otree = "8, 64";
  if (otree != "") print "otree " otree ";";
  w = 160; h = 120;
  if (family == "seethrough") { w = 120; h = 60; }
  side = int(sqrt(n) + 0.999);
  if (family == "deep") { w = 48; h = 48; }
  camy = -60; camz = -400; ly = -500; lxz = -300;
  if (family == "stacks") { camy = -40; camz = -200; ly = -200; lxz = -150; }
  printf "camera picture, %d, %d, 200, (0, %.20f, %.20f), <0, -10, 0>;\n", w, h, camy * scale, camz * scale;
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
  if (family == "stacks") {
    print "shape room, box, (0, 0, 0), <10, 20, 0>, 600, 600, 600;";
    print "object room, shiny, solid;";
  }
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
    } else if (family == "line") {
      x = -100 + 200 * (i + 0.5) / n; y = 0; z = 0; r = 200 / n;
    } else if (family == "diagonal") {
      t = -100 + 200 * (i + 0.5) / n; x = t; y = t; z = t; r = 300 / n;
    } else if (family == "ring") {
      a = 2 * 3.14159265358979 * i / n; x = 100 * cos(a); y = 0; z = 100 * sin(a); r = 628 / n;
    } else if (family == "sheet") {
      x = -100 + 200 * (i % side + 0.5) / side; y = 0; z = -100 + 200 * (int(i / side) + 0.5) / side;
      r = 150 / side;
    } else if (family == "helix") {
      a = 10 * 3.14159265358979 * i / n; x = 60 * cos(a); y = -100 + 200 * i / n; z = 60 * sin(a);
      r = 2000 / n;
    } else if (family == "copies") {
      if (i > 0 && rand() < 0.5) {
        k = int(rand() * i); x = cx[k]; y = cy[k]; z = cz[k]; r = cr[k];
      } else {
        x = 200 * rand() - 100; y = 200 * rand() - 100; z = 200 * rand() - 100;
        r = (15 + 70 * rand()) * (300 / n) ^ (1 / 3);
      }
      cx[i] = x; cy[i] = y; cz[i] = z; cr[i] = r;
    } else if (family == "seethrough") {
      k = int(i / 3); x = 70 * (i % 3 - 1); y = 0; z = 20 * (i % 3); r = 10 + 25 * k / int((n + 2) / 3);
    } else if (family == "stacks") {
      a = 2 * 3.14159265358979 * (i % spots) / spots; x = 40 * cos(a); y = 20 * (i % spots); z = 40 * sin(a); r = 10;
    } else if (family == "deep") {
      x = 200 * rand() - 100; y = 200 * rand() - 100; z = 200 * rand() - 100; r = 15 + 45 * rand();
    } else {
      x = 1e-3 * (rand() - 0.5); y = 1e-3 * (rand() - 0.5); z = 1e-3 * (rand() - 0.5);
      r = 10 + 90 * rand();
    }
    kind = (family == "deep" && i % 3 == 2) ? "insphere" : "sphere";
    printf "shape s%d, %s, (%.20f, %.20f, %.20f), %.20f;\n", i, kind, x * scale, y * scale, z * scale, r * scale;
    if (family == "seethrough" && int(i / 3) % 2 == 0) printf "object s%d, ball, half;\n", i;
    else if (family == "stacks" && int(i / spots) % 2 == 1) printf "object s%d, ball, half;\n", i;
    else if (family == "deep" && i % 5 == 1) printf "object s%d, shiny, solid;\n", i;
    else if (family == "tiny" && i % 3 == 1) printf "object s%d, shiny, half;\n", i;
    else if (family == "tiny" && i % 3 == 2) printf "object s%d, ball, half;\n", i;
    else printf "object s%d, ball, solid;\n", i;
  }
  print "light ambient, (0.1, 0.1, 0.1);";
  printf "light point, (%.20f, %.20f, %.20f), (0.5, 0.5, 0.5);\n", lxz * scale, ly * scale, lxz * scale;
  print "light parallel, (0.3, -1, 0.2), (0.2, 0.2, 0.2);";
}'
