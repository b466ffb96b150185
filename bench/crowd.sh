#!/usr/bin/env bash
# The octree's worst layouts, rendered by the program and by the same build
# with one of its speed tables switched off (bench/tools/pellar_without.cpp),
# alternating, for a number of rounds: the least CPU time (user + system)
# over the rounds, which other work on the machine only ever adds to, and
# the largest peak resident memory of each side, and their ratios. The
# two sides must write the same picture; a pair that does not is marked.
# Not a test: the times depend on the machine and its load.
#   bench/crowd.sh [-r ROUNDS] [-w grids|lanes|views] [BUILD_DIR] [SCENE ...]
#     -r ROUNDS  rounds per scene (default 3)
#     -w WHAT    the table the second side goes without (default grids)
#     BUILD_DIR  a build made by `make bench` (default build-bench)
#     SCENE      FAMILY:N for bench/make_crowd_scene.sh (concentric,
#                twoplaces, onespot, ball, tiny), field:N for
#                bench/make_scene.sh, peer:N or glass:N for
#                bench/peer/field.sh (the field, or with mirrors and glass)
# The default scenes are every crowded family at 100, 1,000 and 10,000
# spheres, tiny at 120, and the fields the tables are for: 100 and 20,000
# spheres, the glass field and 10^6 spheres.
set -euo pipefail

rounds=3
what=grids
while getopts "r:w:h" opt; do
  case $opt in
  r) rounds=$OPTARG ;;
  w) what=$OPTARG ;;
  *) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
here=$(dirname "$(readlink -f "$0")")
build=$(readlink -f "${1:-build-bench}")
[ $# -gt 0 ] && shift
with="$build/Pellar"
without="$build/bench/pellar_without"
for exe in "$with" "$without"; do
  [ -x "$exe" ] || { echo "crowd.sh: no $exe (make bench)" >&2; exit 2; }
done
scenes=("$@")
if [ ${#scenes[@]} -eq 0 ]; then
  for f in concentric twoplaces onespot ball tiny; do
    for n in 100 1000 10000; do scenes+=("$f:$n"); done
  done
  scenes+=(tiny:120 peer:100 peer:20000 glass:1000 field:1000000)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

write_scene() {
  local kind=${1%%:*} n=${1##*:}
  case $kind in
  field) "$here/make_scene.sh" "$n" ;;
  peer) "$here/peer/field.sh" pellar "$n" ;;
  glass) "$here/peer/field.sh" pellar "$n" mix ;;
  *) "$here/make_crowd_scene.sh" "$kind" "$n" ;;
  esac
}

# One run: "cpu_seconds peak_kb" of the whole process.
run() {
  local out=$1
  shift
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" "$work/scene.scn" "$work/$out" > /dev/null 2>&1 || true
  awk '{ printf "%.3f %d\n", $1 + $2, $3 }' "$work/time"
}

least() { sort -g | head -1; }

printf "%-18s %9s %9s %6s %9s %9s %6s\n" scene "with s" "w/o s" ratio "with MB" "w/o MB" ratio
for sc in "${scenes[@]}"; do
  write_scene "$sc" > "$work/scene.scn"
  : > "$work/a"
  : > "$work/b"
  for ((r = 0; r < rounds; r++)); do
    run with.bmp "$with" >> "$work/a"
    run without.bmp "$without" "$what" >> "$work/b"
  done
  ta=$(cut -d' ' -f1 "$work/a" | least)
  tb=$(cut -d' ' -f1 "$work/b" | least)
  ma=$(cut -d' ' -f2 "$work/a" | sort -n | tail -1)
  mb=$(cut -d' ' -f2 "$work/b" | sort -n | tail -1)
  same=""
  cmp -s "$work/with.bmp" "$work/without.bmp" || same="  PICTURES DIFFER"
  awk -v s="$sc" -v ta="$ta" -v tb="$tb" -v ma="$ma" -v mb="$mb" -v same="$same" 'BEGIN {
    printf "%-18s %9.3f %9.3f %6.2f %9.1f %9.1f %6.2f%s\n", s, ta, tb, (tb > 0 ? ta / tb : 0),
      ma / 1024, mb / 1024, (mb > 0 ? ma / mb : 0), same }'
done
