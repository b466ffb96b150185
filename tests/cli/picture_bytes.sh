#!/usr/bin/env bash
# Renders every scene in scenes/ (with the pictures they read from
# scenes/pictures/ and the objects from scenes/models/) and a set of
# benchmark scenes, and compares the picture bytes and the console
# transcript (less its run-time line) with the digests recorded in
# tests/data/picture_bytes.txt. A change that moves
# code around must leave every one of them as it is.
#   picture_bytes.sh PELLAR_EXE [--record]
set -euo pipefail
exe=$(readlink -f "$1")
top=$(dirname "$(readlink -f "$0")")/../..
digests="$top/tests/data/picture_bytes.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for s in "$top"/scenes/*.scn; do
  cp "$s" "$work/$(basename "$s")"
done
# The pictures that scenes read as textures, maps and backgrounds.
cp -r "$top/scenes/pictures" "$work/pictures"
# The LightWave objects that scenes read as meshes and object sets.
cp -r "$top/scenes/models" "$work/models"
for n in 100 1000 10000; do
  "$top/bench/make_scene.sh" "$n" > "$work/bench_$n.scn"
done
for n in 1000 10000; do
  "$top/bench/make_scene.sh" "$n" "surface mirror, metalic;" > "$work/bench_${n}_mirrors.scn"
done

actual="$work/actual.txt"
: > "$actual"
cd "$work"
for s in *.scn; do
  name=${s%.scn}
  status=0
  "$exe" "$s" "$name.bmp" > "$name.out" 2>&1 || status=$?
  pic=$(sha256sum < "$name.bmp" | cut -c1-64)
  log=$(grep -v '^\*\*\* Total time' "$name.out" | sha256sum | cut -c1-64)
  printf '%s status %s picture %s transcript %s\n' "$name" "$status" "$pic" "$log" >> "$actual"
done

if [ "${2:-}" = "--record" ]; then
  cp "$actual" "$digests"
  exit 0
fi
if ! diff -u "$digests" "$actual"; then
  echo "picture or transcript bytes changed" >&2
  exit 1
fi
echo "$(wc -l < "$actual") scenes unchanged"
