#!/usr/bin/env bash
# Whole-scene timings of the photon-map and irradiance-cache kinds, one
# sample per pixel: (a) about a million caustic photons focused by a glass
# ball, 640x480; (b) a closed room gathered through the irradiance cache,
# 320x240. Each scene runs once as it is and once at 1x1 pixel, so that the
# stages before the picture (the photon pass and its tree) can be told from
# the rendering. Prints CPU seconds. Not a test.
#   bench/render_pm_scenes.sh [path/to/Pellar]
set -euo pipefail
exe=$(readlink -f "${1:-build/Pellar}")
here=$(dirname "$(readlink -f "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpu() {
  /usr/bin/time -f "%U %S" "$exe" "$1" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.2f", $1 + $2 }'
}

for s in caustics_1m room_gstat; do
  cp "$here/$s.scn" "$work/$s.scn"
  sed -E 's/^camera picture, [0-9]+, [0-9]+, [0-9]+,/camera picture, 1, 1, 1,/' "$here/$s.scn" > "$work/${s}_stages.scn"
  cd "$work"
  whole=$(cpu "$s.scn")
  stages=$(cpu "${s}_stages.scn")
  stored=$("$exe" "${s}_stages.scn" | tr '\r' '\n' | sed -n 's/^\*\*\* Creating \(.*\) KD (\([0-9]*\).*/\1 \2/p' | tr '\n' ' ')
  printf '%-14s whole %6s s CPU, stages before the picture %6s s CPU; stored: %s\n' "$s" "$whole" "$stages" "${stored:-none}"
  cd - > /dev/null
done
