#!/usr/bin/env bash
# Whole-scene timings: renders scenes of growing size and prints the time and
# the primary rays per second of each. Not a test.
#   bench/render_scenes.sh [path/to/Pellar]
set -euo pipefail
exe=$(readlink -f "${1:-build/Pellar}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

here=$(dirname "$(readlink -f "$0")")
make_scene() {
  "$here/make_scene.sh" "$1" "$2" > "$work/scene.scn"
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
