#!/usr/bin/env bash
# Nested Boolean shapes: a chain of N nodes (unions, intersections and
# differences in turn) over N + 1 balls on a spiral, rendered at 64x64 with
# default antialiasing, and the time of each. Not a test.
#   bench/csg_nesting.sh [path/to/Pellar] [N ...]
set -euo pipefail
exe=$(readlink -f "${1:-build/Pellar}")
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10 20 30 60)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scene() {
  local n=$1
  echo "camera picture, 64, 64, 60, (0, 0, -12), <0, 0, 0>;"
  echo "outputto \"csg.bmp\";"
  echo "texture red, color, (0.9, 0.3, 0.2);"
  echo "surface s, shaded, red;"
  echo "blend b, total;"
  awk -v n="$n" 'BEGIN {
    for (i = 0; i <= n; i++) {
      a = 0.4 * i
      printf "shape s%d, sphere, (%g, %g, %g), 1.2;\n", i, 2 * cos(a), 2 * sin(a), 0.1 * i
    }
    printf "shape n0, or2, s0, s1;\n"
    for (i = 2; i <= n; i++) {
      op = (i % 5 == 4) ? "sub2" : (i % 3 == 2) ? "and2" : "or2"
      printf "shape n%d, %s, n%d, s%d;\n", i - 1, op, i - 2, i
    }
    printf "object n%d, s, b;\n", n - 1
  }'
  echo "light point, (-5, -8, -10), (1, 1, 1);"
}

for n in "${counts[@]}"; do
  scene "$n" > "$work/scene.scn"
  t0=$(date +%s.%N)
  (cd "$work" && "$exe" scene.scn > /dev/null)
  t1=$(date +%s.%N)
  awk -v n="$n" -v a="$t0" -v b="$t1" 'BEGIN { printf "%3d nested nodes, 64x64: %6.3f s\n", n, b - a }'
done
