#!/usr/bin/env bash
# Side by side with POV-Ray: renders pairs of like scenes with Pellar and
# with POV-Ray, alternating (Pellar, POV-Ray, Pellar, POV-Ray, ...) for a
# number of rounds, each on one thread, and prints one line per pair. Not a
# test: the numbers depend on the machine and on its load.
#   bench/peer.sh [-r ROUNDS] [-k DIR] [path/to/Pellar] [PAIR ...]
#     -r ROUNDS  rounds per pair (default 3)
#     -k DIR     keep the last round's pictures of both sides as PNG in DIR,
#                to check that they show the same thing
#     PAIR       any of the names below (default: all, in this order)
#
# Pairs (the scenes live in bench/peer/, the sphere fields are written at
# run time by bench/peer/field.sh into a temporary folder):
#   field100    100 spheres over a floor, three lamps and an ambient fill
#   field20k    the same with 20,000 spheres
#   glass       1,000 spheres, every seventh a mirror or a glass ball, 10
#               levels deep on both sides
#   caustic     a spot lamp through a glass ball onto a floor, 10^6 photons
#               (bench/peer/caustic.scn, .pov)
#   causticfloor  a point lamp shooting 10^6 photons everywhere, of which
#               the few thousand through a glass ball are stored
#               (bench/peer/causticfloor.scn, .pov)
#   room        a closed room lit through an irradiance cache
#               (bench/room_gstat.scn, bench/peer/room.pov)
#   field1k field10k field100k field1m   the field at 10^3 ... 10^6 spheres
# Every pair renders the same picture size with the same objects and lamps
# on both sides, without antialiasing (Pellar: "antialias 1000000, 1";
# POV-Ray: -A). The scene files' opening comments say how their settings
# were matched.
#
# Reading the table:
#   Pellar s, POV s  median over the rounds of the whole process's CPU time
#                    (user + system, to the microsecond: peer/cputime.c),
#                    parsing and setup
#                    included; CPU rather than wall time, so that other work
#                    on the machine matters less (it still shares caches and
#                    memory bandwidth: the load average is printed before and
#                    after).
#   ratio            Pellar s / POV s; below 1 Pellar is the faster.
#   paired           median over the rounds of each round's own ratio: the
#                    two runs of a round are neighbours in time, so a load
#                    that comes and goes moves this less than the ratio.
#   Pellar MB, POV MB  largest peak resident memory over the rounds.
# POV-Ray runs with +WT1 (one render thread); its photon shooting still runs
# on threads of its own (one per light and kind of photon), whose CPU time is
# counted. A line "busy: CPU/wall" follows a pair whose POV-Ray CPU time
# exceeded its wall time, that is where more than one thread worked at once.
# Without povray on the PATH the POV-Ray columns stay empty and Pellar is
# timed alone.
set -euo pipefail

rounds=3
keep=""
while getopts "r:k:h" opt; do
  case $opt in
  r) rounds=$OPTARG ;;
  k) keep=$OPTARG ;;
  *) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

exe=build/Pellar
if [ $# -gt 0 ] && { [ -f "$1" ] || [[ $1 == */* ]]; }; then
  exe=$1
  shift
fi
exe=$(readlink -f "$exe" || true)
if [ -z "$exe" ] || [ ! -x "$exe" ]; then
  echo "peer.sh: no Pellar executable (give its path first)" >&2
  exit 2
fi
if ! [[ $rounds =~ ^[1-9][0-9]*$ ]]; then
  echo "peer.sh: -r wants a positive number of rounds" >&2
  exit 2
fi

all="field100 field20k glass caustic causticfloor room field1k field10k field100k field1m"
pairs=${*:-$all}
for p in $pairs; do
  case " $all " in
  *" $p "*) ;;
  *) echo "peer.sh: unknown pair '$p' (pairs: $all)" >&2; exit 2 ;;
  esac
done

here=$(dirname "$(readlink -f "$0")")
peer=$here/peer
pov=$(command -v povray || true)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cputime=$work/cputime
cc -O2 -o "$cputime" "$peer/cputime.c" || {
  echo "peer.sh: cannot build the timer (bench/peer/cputime.c) with cc" >&2
  exit 2
}
if [ -n "$keep" ]; then mkdir -p "$keep"; fi

# Writes NAME.scn and NAME.pov into the work folder and sets the picture
# size that POV-Ray is told on its command line (Pellar reads it from the
# scene).
prepare() {
  local name=$1 n="" mix=""
  case $name in
  field100) n=100 ;;
  field20k) n=20000 ;;
  field1k) n=1000 ;;
  field10k) n=10000 ;;
  field100k) n=100000 ;;
  field1m) n=1000000 ;;
  glass) n=1000; mix=mix ;;
  esac
  if [ -n "$n" ]; then
    "$peer/field.sh" pellar "$n" $mix > "$work/$name.scn"
    "$peer/field.sh" pov "$n" $mix > "$work/$name.pov"
    width=640; height=480
  elif [ "$name" = caustic ] || [ "$name" = causticfloor ]; then
    cp "$peer/$name.scn" "$work/$name.scn"
    cp "$peer/$name.pov" "$work/$name.pov"
    width=640; height=480
  else
    cp "$here/room_gstat.scn" "$work/$name.scn"
    cp "$peer/room.pov" "$work/$name.pov"
    width=320; height=240
  fi
}

# One timed run; appends "cpu wall maxrss_kb" to the side's record file.
run_pellar() {
  local name=$1
  (cd "$work" && "$cputime" "$work/t" \
    "$exe" "$name.scn" "$name-pellar.bmp" > "$work/$name-pellar.log" 2>&1) || {
    echo "peer.sh: Pellar failed on $name (log follows)" >&2
    tail -c 2000 "$work/$name-pellar.log" | tr '\r' '\n' | tail -5 >&2
    exit 1
  }
  awk '{ print $1 + $2, $3, $4 }' "$work/t" >> "$work/$name.pellar"
}

run_pov() {
  local name=$1
  # -GD -GR: no debug or progress lines; the statistics (photon and
  # radiosity counts) stay in the log. File_Gamma=1.0 writes linear values
  # as Pellar does, so the pictures can be compared byte for byte.
  (cd "$work" && "$cputime" "$work/t" \
    "$pov" "+I$name.pov" "+O$name-pov.png" +FN "+W$width" "+H$height" \
    -A +WT1 -D -GD -GR File_Gamma=1.0 > "$work/$name-pov.log" 2>&1) || {
    echo "peer.sh: POV-Ray failed on $name (log follows)" >&2
    tail -5 "$work/$name-pov.log" >&2
    exit 1
  }
  awk '{ print $1 + $2, $3, $4 }' "$work/t" >> "$work/$name.pov.t"
}

# Median CPU seconds and largest RSS in MB of a record file.
median_cpu() {
  awk '{ print $1 }' "$1" | sort -g | awk '{ v[NR] = $1 }
    END { if (NR % 2) m = v[(NR + 1) / 2]; else m = (v[NR / 2] + v[NR / 2 + 1]) / 2;
          printf "%.3f", m }'
}
max_mb() {
  awk '$3 > m { m = $3 } END { printf "%.0f", m / 1024 }' "$1"
}

echo "Pellar:  $exe"
if [ -n "$pov" ]; then
  echo "POV-Ray: $pov ($("$pov" --version 2>&1 | grep -m1 -o 'POV-Ray [0-9][^ ]*' || echo '?'))"
else
  echo "POV-Ray: povray not found on the PATH; Pellar is timed alone"
fi
echo "rounds:  $rounds"
echo "load before: $(uptime | sed 's/.*load average: //')"
echo
printf "%-10s %10s %10s %7s %7s %10s %8s\n" name "Pellar s" "POV s" ratio paired "Pellar MB" "POV MB"

for name in $pairs; do
  prepare "$name"
  : > "$work/$name.pellar"
  : > "$work/$name.pov.t"
  for ((r = 0; r < rounds; r++)); do
    run_pellar "$name"
    if [ -n "$pov" ]; then run_pov "$name"; fi
  done
  pc=$(median_cpu "$work/$name.pellar")
  pm=$(max_mb "$work/$name.pellar")
  if [ -n "$pov" ]; then
    vc=$(median_cpu "$work/$name.pov.t")
    vm=$(max_mb "$work/$name.pov.t")
    ratio=$(awk -v a="$pc" -v b="$vc" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }')
    paired=$(paste "$work/$name.pellar" "$work/$name.pov.t" | awk '$4 > 0 { print $1 / $4 }' | sort -g |
      awk '{ v[NR] = $1 } END { if (!NR) { print "-"; exit }
        if (NR % 2) m = v[(NR + 1) / 2]; else m = (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m }')
  else
    vc=-; vm=-; ratio=-; paired=-
  fi
  printf "%-10s %10s %10s %7s %7s %10s %8s\n" "$name" "$pc" "$vc" "$ratio" "$paired" "$pm" "$vm"
  if [ -n "$pov" ]; then
    awk '$2 > 0 && $1 > 1.05 * $2 { b = 1; if ($1 / $2 > m) m = $1 / $2 }
      END { if (b) printf "%-10s busy: POV-Ray CPU/wall up to %.2f\n", "", m }' "$work/$name.pov.t"
  fi
  if [ "$name" = caustic ] || [ "$name" = causticfloor ]; then
    ps=$(tr '\r' '\n' < "$work/$name-pellar.log" | sed -n 's/.*Creating caustics KD (\([0-9]*\) photon hits).*/\1/p')
    vs=$([ -n "$pov" ] && sed -n 's/^Surface photons stored: *\([0-9]*\).*/\1/p' "$work/$name-pov.log" || true)
    printf "%-10s stored photons: Pellar %s, POV-Ray %s\n" "" "${ps:-?}" "${vs:--}"
  fi
  if [ -n "$keep" ]; then
    convert "$work/$name-pellar.bmp" "$keep/$name-pellar.png"
    # -strip drops the gamma chunk POV-Ray writes, so viewers show the
    # stored (linear) values as they show Pellar's.
    if [ -n "$pov" ]; then convert "$work/$name-pov.png" -strip "$keep/$name-pov.png"; fi
  fi
  rm -f "$work/$name".scn "$work/$name".pov "$work/$name"-pellar.bmp "$work/$name"-pov.png
done

echo
echo "load after:  $(uptime | sed 's/.*load average: //')"
