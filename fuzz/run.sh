#!/usr/bin/env bash
# Replays every seed corpus through its harness, then fuzzes each harness for
# a bounded time. New inputs the fuzzer finds go to a temporary folder, never
# into the checkout; a finding is printed (base64) and fails the run.
#   fuzz/run.sh [build-dir] [seconds per harness]    (after `make fuzz`)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-fuzz}"
seconds="${2:-30}"
# Every harness the build made (fuzz_<name>), each with its seeds in
# fuzz/corpus/<name>/ and, when there is one, its dictionary <name>.dict.
harnesses=()
for exe in "$build"/fuzz/fuzz_*; do
  [ -x "$exe" ] && harnesses+=("${exe##*/fuzz_}")
done
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "no harnesses in $build/fuzz: run make fuzz first" >&2
  exit 1
fi

if ! cmp -s "$root/fuzz/scene.dict" "$build/fuzz/scene.dict"; then
  diff -u "$root/fuzz/scene.dict" "$build/fuzz/scene.dict" || true
  echo "fuzz/scene.dict does not match the keyword tables: run fuzz/make_dict.sh fuzz/scene.dict" >&2
  exit 1
fi

work="$(mktemp -d /tmp/pellar-fuzz-run-XXXXXX)"
trap 'rm -rf "$work"' EXIT
status=0

report()
{
  local h=$1 log=$2
  echo "!!! fuzz_$h failed; the end of its log:" >&2
  tail -n 40 "$log" >&2
  for a in "$work/$h"-crash-* "$work/$h"-leak-* "$work/$h"-timeout-* "$work/$h"-oom-* "$work/$h"-slow-unit-*; do
    [ -f "$a" ] || continue
    echo "--- $(basename "$a") (base64):" >&2
    base64 "$a" >&2
  done
  status=1
}

for h in "${harnesses[@]}"; do
  exe="$build/fuzz/fuzz_$h"
  corpus="$root/fuzz/corpus/$h"
  opts=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/$h-")
  # Harnesses of a text language have a dictionary; their inputs stay
  # under 4 KB (a scene of that size already holds dozens of objects).
  [ -f "$build/fuzz/$h.dict" ] && opts+=(-dict="$build/fuzz/$h.dict" -max_len=4096)
  if [ ! -d "$corpus" ]; then
    echo "fuzz_$h has no seeds in fuzz/corpus/$h" >&2
    status=1
    continue
  fi

  # Every seed once; a crash, sanitizer report or timeout fails.
  log="$work/$h-replay.log"
  if "$exe" "${opts[@]}" "$corpus"/* >"$log" 2>&1; then
    echo "fuzz_$h: replayed $(ls "$corpus" | wc -l) seeds"
  else
    report "$h" "$log"
    continue
  fi

  # Bounded exploration from the seeds; new units go to the temporary folder.
  mkdir -p "$work/$h"
  log="$work/$h-fuzz.log"
  if "$exe" "${opts[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work/$h" "$corpus" >"$log" 2>&1; then
    echo "fuzz_$h: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$') runs in ${seconds}s," \
      "$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)"
  else
    report "$h" "$log"
  fi
done
exit $status
