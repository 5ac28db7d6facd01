#!/usr/bin/env bash
# Whole runs of signing-demo against a floor program (same compiler, flags and libraries; prints
# five fixed lines): wall-time medians over alternating runs, callgrind instruction counts and the
# program's top functions, then how time and peak memory grow with the size of secret.txt.
#
# Usage: bench/whole_run.sh [BUILD_DIR]   (default build/release, configured by the release preset)
# Environment: RUNS (alternating runs of each, default 200), GROWTH_RUNS (default 3),
# CALLGRIND_RUNS (default 5), GROWTH=0 to skip the growth part.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/release}
runs=${RUNS:-200}
growth_runs=${GROWTH_RUNS:-3}
callgrind_runs=${CALLGRIND_RUNS:-5}

scripts/install-deps.sh
if [ ! -x /usr/bin/time ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends time
fi

cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target signing-demo signing-floor -j 8 >/dev/null
program=$(realpath "$build/signing-demo")
floor=$(realpath "$build/bench/floor/signing-floor")

# The floor is fair only when it loads the very libraries the program loads, in the same order.
needed() { readelf -d "$1" | awk '/\(NEEDED\)/ { gsub(/[][]/, "", $NF); print $NF }' | paste -sd ' '; }
program_needs=$(needed "$program")
floor_needs=$(needed "$floor")
if [ "$program_needs" != "$floor_needs" ]; then
  echo "whole_run.sh: signing-floor must need exactly the shared libraries of signing-demo" \
    "(bench/floor/floor.cpp names one symbol of each):" >&2
  echo "  signing-demo:  $program_needs" >&2
  echo "  signing-floor: $floor_needs" >&2
  exit 1
fi
echo "shared libraries of both: $program_needs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
cp examples/secret.txt "$work/run/secret.txt"
cp examples/secret.txt "$work/examples_secret"
cd "$work/run"

# Microseconds since the epoch, without a fork.
now_us() { local t=$EPOCHREALTIME; echo $((10#${t/./})); }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

time_one() {  # prints the wall time of one run of $1 in microseconds
  local t0 t1
  t0=$(now_us)
  "$1" >/dev/null 2>&1 || true
  t1=$(now_us)
  echo $((t1 - t0))
}

echo "== whole run on examples/secret.txt: $runs alternating runs of each"
"$program" >"$work/program.out"
"$floor" >"$work/floor.out"
echo "program output: $(wc -l <"$work/program.out") lines; floor output: $(wc -l <"$work/floor.out") lines"
: >"$work/program.us"
: >"$work/floor.us"
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then
    time_one "$program" >>"$work/program.us"
    time_one "$floor" >>"$work/floor.us"
  else
    time_one "$floor" >>"$work/floor.us"
    time_one "$program" >>"$work/program.us"
  fi
done
program_us=$(median <"$work/program.us")
floor_us=$(median <"$work/floor.us")
awk -v p="$program_us" -v f="$floor_us" 'BEGIN {
  printf "median wall time: program %.0f us, floor %.0f us, ratio %.2f\n", p, f, p / f }'

echo
echo "== instructions (valgrind --tool=callgrind), median of $callgrind_runs runs"
instructions() {  # $1 binary, $2 output file; prints the total instruction count
  valgrind --tool=callgrind --callgrind-out-file="$2" "$1" >/dev/null 2>"$2.log" || true
  awk '/^(summary|totals):/ { print $2; exit }' "$2"
}
: >"$work/program.ir"
: >"$work/floor.ir"
for ((i = 0; i < callgrind_runs; i++)); do
  instructions "$program" "$work/program.$i.cg" >>"$work/program.ir"
  instructions "$floor" "$work/floor.$i.cg" >>"$work/floor.ir"
done
program_ir=$(median <"$work/program.ir")
floor_ir=$(median <"$work/floor.ir")
awk -v p="$program_ir" -v f="$floor_ir" -v lo="$(sort -n "$work/program.ir" | head -1)" \
  -v hi="$(sort -n "$work/program.ir" | tail -1)" 'BEGIN {
  printf "instructions: program %.0f (runs from %.0f to %.0f), floor %.0f, ratio %.2f\n", p, lo, hi, f, p / f }'

echo
echo "== top functions of the program (self instructions, callgrind_annotate, first run)"
callgrind_annotate --inclusive=no "$work/program.0.cg" 2>/dev/null |
  awk '/PROGRAM TOTALS/ { total = 1; print; next } total && /^ *[0-9,]+ / && n++ < 15 { print }' |
  sed -E 's/ \[[^]]*\]$//; s/\(anonymous namespace\)/(anon)/g; s/std::array<unsigned long, 4ul>/Limbs/g'

[ "${GROWTH:-1}" = 0 ] && exit 0

echo
echo "== growth with the file's size ($growth_runs runs each: median wall time, peak resident memory)"
echo "   (xN: time against the row above, a tenth of the size; extra: the peak above the example run's)"
measure() {  # $1 file; sets ms (median wall time) and kib (peak resident memory)
  local rss t0 t1
  cp "$1" "$work/run/secret.txt"
  : >"$work/case.us"
  kib=0
  for ((i = 0; i < growth_runs; i++)); do
    t0=$(now_us)
    /usr/bin/time -f %M -o "$work/rss" "$program" >/dev/null 2>"$work/case.err" || true
    t1=$(now_us)
    echo $((t1 - t0)) >>"$work/case.us"
    rss=$(tail -n 1 "$work/rss")
    if ((rss > kib)); then kib=$rss; fi
  done
  ms=$(median <"$work/case.us" | awk '{ printf "%.1f", $1 / 1000 }')
}
measure "$work/examples_secret"
base_kib=$kib
echo "example run: $ms ms, $base_kib KiB"
prev_ms=
run_case() {  # $1 label, $2 file; one table row
  local size
  size=$(stat -c %s "$2")
  measure "$2"
  awk -v l="$1" -v s="$size" -v t="$ms" -v m="$kib" -v b="$base_kib" -v pt="$prev_ms" 'BEGIN {
    xt = pt == "" ? "" : sprintf("x%.1f", t / pt)
    if (m < b) m = b  # below the peak of the example run: noise
    printf "%-24s %10d B %9.1f ms %6s %9d KiB peak, %8d KiB extra = %5.2f x file\n", l, s, t, xt, m, m - b, (m - b) * 1024 / s }'
  if [ -s "$work/case.err" ]; then sed 's/^/    stderr: /' "$work/case.err"; fi
  prev_ms=$ms
}
digits() { head -c "$1" /dev/zero | tr '\0' '7'; }
letters() { head -c "$1" /dev/zero | tr '\0' 'k'; }
tap_mask=0x8000000000000000000000000000000000000000000000000000000000000425
for n in 10000 100000 1000000; do
  { digits "$n"; printf '\n%s\nkey\n' "$tap_mask"; } >"$work/line1.$n"
  run_case "line 1: $n digits" "$work/line1.$n"
  rm -f "$work/line1.$n"
done
prev_ms=
for n in 1000000 10000000 100000000; do
  { printf '1234567\n%s\n' "$tap_mask"; letters "$n"; printf '\n'; } >"$work/line3.$n"
  run_case "line 3: $n bytes" "$work/line3.$n"
  rm -f "$work/line3.$n"
done
cd "$root"
