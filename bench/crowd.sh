#!/usr/bin/env bash
# The octree's worst layouts, rendered by the program and by the same build
# with one of its speed tables switched off (bench/tools/pellar_without.cpp),
# alternating, for a number of rounds: the least CPU time (user + system,
# to the microsecond: peer/cputime.c) over the rounds, which other work on
# the machine only ever adds to, and the largest peak resident memory of
# each side, and their ratios. The two sides must write the same picture; a
# pair that does not is marked. Not a test: the times depend on the machine
# and its load.
#   bench/crowd.sh [-r ROUNDS] [-w grids|lanes|views|all[,...]] [-x EXE]
#                  [BUILD_DIR] [SCENE ...]
#     -r ROUNDS  rounds per scene (default 3)
#     -w WHAT    the table the second side goes without (default grids;
#                several joined by commas, such as grids,lanes)
#     -x EXE     the second side is another build of the program instead,
#                such as an earlier release's
#     BUILD_DIR  a build made by `make bench` (default build-bench)
#     SCENE      FAMILY:N or FAMILY:N:DEPTH,OBJS (another otree) for
#                bench/make_crowd_scene.sh (concentric, twoplaces, onespot,
#                ball, tiny, line, deepline, diagonal, ring, sheet, helix,
#                copies, seethrough, stacks1 to stacks5, deep), field:N for
#                bench/make_scene.sh (far:N: the same field seen from ten
#                times as far, with the same picture), peer:N or glass:N for
#                bench/peer/field.sh (the field, or with mirrors and glass)
# The default scenes are every crowded family at 100, 1,000 and 10,000
# spheres, tiny at 120, the thin layouts at 1,000, 10,000 and 20,000,
# deepline at 8,192, copies at 300 and seethrough at 50, stacks of copies
# at one to five spots (50 and 200 spheres), the deep tree over 1,000 and
# 2,000 wide spheres and over 1,500 under otree 8, 32, 9, 64 and 8, 100,
# and the fields the tables are for: 100 and 20,000 spheres, the glass
# field and 10^6 spheres, near and far.
set -euo pipefail

rounds=3
what=grids
other=
while getopts "r:w:x:h" opt; do
  case $opt in
  r) rounds=$OPTARG ;;
  w) what=$OPTARG ;;
  x) other=$(readlink -f "$OPTARG") ;;
  *) sed -n '2,31p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
here=$(dirname "$(readlink -f "$0")")
build=$(readlink -f "${1:-build-bench}")
[ $# -gt 0 ] && shift
with=("$build/Pellar")
without=("$build/bench/pellar_without" "$what")
[ -n "$other" ] && without=("$other")
for exe in "${with[0]}" "${without[0]}"; do
  [ -x "$exe" ] || { echo "crowd.sh: no $exe (make bench)" >&2; exit 2; }
done
scenes=("$@")
if [ ${#scenes[@]} -eq 0 ]; then
  for f in concentric twoplaces onespot ball tiny; do
    for n in 100 1000 10000; do scenes+=("$f:$n"); done
  done
  for f in line diagonal ring sheet helix copies; do
    for n in 1000 10000 20000; do scenes+=("$f:$n"); done
  done
  scenes+=(tiny:120 deepline:8192 copies:300 seethrough:50)
  for k in 1 2 3 4 5; do scenes+=("stacks$k:50" "stacks$k:200"); done
  scenes+=(deep:1000 deep:1500 deep:2000 deep:1500:8,32 deep:1500:9,64 deep:1500:8,100)
  scenes+=(peer:100 peer:20000 glass:1000 field:1000000 far:1000000)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cputime=$work/cputime
cc -O2 -o "$cputime" "$here/peer/cputime.c" || { echo "crowd.sh: cannot build bench/peer/cputime.c" >&2; exit 2; }

write_scene() {
  local kind=${1%%:*} n=${1#*:} otree=()
  if [[ $n == *:* ]]; then
    otree=("${n#*:}")
    n=${n%%:*}
    otree=("${otree[0]%%,*}" "${otree[0]#*,}")
  fi
  case $kind in
  field) "$here/make_scene.sh" "$n" ;;
  far)
    "$here/make_scene.sh" "$n" |
      sed 's/^camera picture, 640, 480, 600, (0, -500, -1500),/camera picture, 640, 480, 6000, (0, -5000, -15000),/'
    ;;
  peer) "$here/peer/field.sh" pellar "$n" ;;
  glass) "$here/peer/field.sh" pellar "$n" mix ;;
  *) "$here/make_crowd_scene.sh" "$kind" "$n" "${otree[@]}" ;;
  esac
}

# One run: "cpu_seconds peak_kb" of the whole process.
run() {
  local out=$1
  shift
  "$cputime" "$work/time" "$@" "$work/scene.scn" "$work/$out" > /dev/null 2>&1 || true
  awk '{ printf "%.4f %d\n", $1 + $2, $4 }' "$work/time"
}

least() { sort -g | head -1; }

printf "%-18s %9s %9s %6s %9s %9s %6s\n" scene "with s" "w/o s" ratio "with MB" "w/o MB" ratio
warm=1
for sc in "${scenes[@]}"; do
  write_scene "$sc" > "$work/scene.scn"
  # The bench's first run peaks about 2 MB higher than the same run does
  # later: one run of each side, not counted, goes before the first
  # scene's rounds.
  if [ $warm -eq 1 ]; then
    run with.bmp "${with[@]}" > /dev/null
    run without.bmp "${without[@]}" > /dev/null
    warm=0
  fi
  : > "$work/a"
  : > "$work/b"
  for ((r = 0; r < rounds; r++)); do
    run with.bmp "${with[@]}" >> "$work/a"
    run without.bmp "${without[@]}" >> "$work/b"
  done
  ta=$(cut -d' ' -f1 "$work/a" | least)
  tb=$(cut -d' ' -f1 "$work/b" | least)
  ma=$(cut -d' ' -f2 "$work/a" | sort -n | tail -1)
  mb=$(cut -d' ' -f2 "$work/b" | sort -n | tail -1)
  same=""
  cmp -s "$work/with.bmp" "$work/without.bmp" || same="  PICTURES DIFFER"
  awk -v s="$sc" -v ta="$ta" -v tb="$tb" -v ma="$ma" -v mb="$mb" -v same="$same" 'BEGIN {
    printf "%-18s %9.4f %9.4f %6.2f %9.1f %9.1f %6.2f%s\n", s, ta, tb, (tb > 0 ? ta / tb : 0),
      ma / 1024, mb / 1024, (mb > 0 ? ma / mb : 0), same }'
done
