#!/usr/bin/env bash
# Writes a benchmark scene to standard output: N spheres on a grid in a box of
# side 1000 above a floor, three lights and an ambient fill.
#   bench/make_scene.sh N [extra scene line]
# With an extra line (for instance a "mirror" surface), every seventh sphere
# takes the surface "mirror" instead of "ball".
set -euo pipefail
n=$1
extra=${2:-}
awk -v n="$n" -v extra="$extra" 'BEGIN {
  print "camera picture, 640, 480, 600, (0, -500, -1500), <0, -15, 0>;";
  print "outputto \"bench.bmp\";";
  print "background color, (0.2, 0.3, 0.5);";
  print "texture grey, color, (0.8, 0.8, 0.8);";
  print "texture red, color, (0.9, 0.3, 0.2);";
  print "surface floor, shaded, grey;";
  print "surface ball, shaded, red;";
  print extra;
  print "blend solid, total;";
  print "shape ground, wall, (0, 0, 0), (0, -1, 0);";
  print "object ground, floor, solid;";
  side = int(n ^ (1 / 3) + 0.999);
  step = 1000 / side;
  r = step * 0.35;
  for (i = 0; i < n; i++) {
    x = (i % side) * step - 500 + step / 2;
    z = int(i / side) % side * step - 500 + step / 2;
    y = -int(i / (side * side)) * step - step / 2;
    printf "shape s%d, sphere, (%.3f, %.3f, %.3f), %.3f;\n", i, x, y, z, r;
    printf "object s%d, %s, solid;\n", i, (extra != "" && i % 7 == 0) ? "mirror" : "ball";
  }
  print "light ambient, (0.1, 0.1, 0.1);";
  print "light point, (-800, -1500, -900), (0.5, 0.5, 0.5);";
  print "light point, (900, -1200, -600), (0.3, 0.3, 0.3);";
  print "light parallel, (0.3, -1, 0.2), (0.2, 0.2, 0.2);";
}'
