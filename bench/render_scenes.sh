#!/usr/bin/env bash
# Whole-scene timings: renders scenes of growing size and prints the time and
# the primary rays per second of each. Not a test.
#   bench/render_scenes.sh [path/to/Pellar]
set -euo pipefail
exe=$(readlink -f "${1:-build/Pellar}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# N spheres on a grid in a box of side 1000 above a floor, three lights.
make_scene() {
  local n=$1 extra=$2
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
    srand(1);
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
  }' > "$work/scene.scn"
}

run() {
  local label=$1
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$work" && "$exe" scene.scn > /dev/null)
  t1=$(date +%s.%N)
  awk -v l="$label" -v a="$t0" -v b="$t1" 'BEGIN {
    t = b - a; printf "%-28s %8.2f s %12.0f primary rays/s\n", l, t, 640 * 480 / t }'
}

for n in 100 1000 10000 100000; do
  make_scene "$n" ""
  run "$n spheres"
done
# Every seventh sphere a mirror, at the default recursion depth.
for n in 1000 100000; do
  make_scene "$n" "surface mirror, metalic;"
  run "$n spheres, 1/7 mirrors"
done
