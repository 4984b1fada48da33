#!/usr/bin/env bash
# Builds the libFuzzer targets in their own folder (clang++, TRELVIN_FUZZ=ON) and runs each
# for a bounded time with a fixed seed, two at a time, then prints per target the
# executions, the executions a second and the coverage reached (edges and features). Any
# finding (a sanitizer report, a failed property, a timeout, running out of memory) fails
# the script; the input that caused it is left in the folder's artifacts/ and the log in
# logs/. The targets bound the size of the files they write; a write past the bound fails
# like one to a full disk and takes the tool's write-error path, which is not a finding.
#
#   tests/fuzz/run.sh [SECONDS] [TARGET...]     default: every target, for 30 seconds each
#                                               (10 for the in-memory scanner, formatter,
#                                               getstring and fileinfo, which run a hundred
#                                               times faster; 15 to 20 for the in-memory
#                                               body and capture readers and rows)
#
# A campaign runs one target at a time on one core, for a given time or number of
# executions (whichever ends first), best in the build without AddressSanitizer
# (FUZZ_SANITIZE=undefined: UndefinedBehaviorSanitizer and the targets' own properties,
# in build-fuzz-undefined), then replays the corpus it grew through the checked build,
# which runs each input once under AddressSanitizer and leak detection:
#
#   FUZZ_SANITIZE=undefined FUZZ_JOBS=1 FUZZ_RUNS=1000000 tests/fuzz/run.sh 3600 \
#     fuzz_scan fuzz_format fuzz_rows fuzz_capture_reader fuzz_body fuzz_report
#   cp -r build-fuzz-undefined/corpus/. build-fuzz/corpus/
#   FUZZ_RUNS=0 tests/fuzz/run.sh fuzz_scan fuzz_format fuzz_rows fuzz_capture_reader \
#     fuzz_body fuzz_report
#
# The scanner and the formatter go fastest in the build without sanitizers
# (FUZZ_SANITIZE=none, in build-fuzz-none): their properties, bit for bit against the C
# library, are what finds a wrong number, and the replay runs every input kept under both
# sanitizers:
#
#   FUZZ_SANITIZE=none FUZZ_JOBS=1 FUZZ_RUNS=1000000 tests/fuzz/run.sh 3600 fuzz_scan fuzz_format
#
# Measured on one core of a 2-core machine shared with other work (its load 2.5 to 8,
# so lower than on an idle one and noisy; each figure holds for its target's input shape
# and -max_len below). Executions a second, 8 s from the same corpus and seed: the checked
# build before this set of changes / the checked build / FUZZ_SANITIZE=undefined:
#
#   fuzz_scan             26,000-40,000 / 14,000-24,000 / 34,000-41,000 (a replay of
#                         its corpus costs the same per input in the two checked builds;
#                         since then 66,000-91,000 with FUZZ_SANITIZE=undefined and
#                         90,000-116,000 with none, below)
#   fuzz_format           45,000 / 50,000 / 80,000
#   fuzz_body             2,500 / 3,600 / 6,300
#   fuzz_capture_reader   7,400 / 6,800 / 11,800
#   fuzz_rows             5,500 / 5,600 / 11,800
#   fuzz_report           250 / 280-310 / 350-430
#
# A campaign with FUZZ_SANITIZE=undefined, then its corpus replayed through the checked
# build (no finding in either):
#
#   fuzz_scan             1,000,000 executions in 28 s (35,714 a second), 423 edges
#   fuzz_format           1,000,000 in 7 s (142,857 a second), 78 edges
#   fuzz_rows             1,000,000 in 125 s (8,000 a second), 337 edges
#   fuzz_capture_reader   1,000,000 in 192 s (5,208 a second), 418 edges
#   fuzz_body             1,000,000 in two runs: 287,809 in 173 s, then 712,191 in 120 s
#                         (5,934 a second), 772 edges
#   fuzz_report           1,003,871 in two runs: 643,871 in 2,890 s (223 a second), then
#                         360,000 in 1,173 s (306 a second), 2,865 edges
#
# fuzz_scan, 1,000,000 executions from the seeds (-seed=1 to 3, -max_len=512, one core,
# the other busy with other work, load 2 to 4.6), counted on the process's own processor
# time, before / after its scanner was built untraced and its harness made to run without
# allocations, vector code, isspace or memcmp calls per input: FUZZ_SANITIZE=none
# 61,000-64,000 / 90,000-116,000 a second; FUZZ_SANITIZE=undefined 31,000-39,000 /
# 66,000-85,000. The coverage the corpus reaches is the same: replayed through one and the
# same build, 381 to 383 edges and 1,815 to 1,865 features before and after. Where the
# time went: a third in tracing the scanner's comparisons (one-byte ones, which feed only
# the value profile these runs leave off, and in the undefined build the sanitizer's
# pointer checks), a fifth in the fuzzer's bookkeeping of the edges hit, a sixth in
# sscanf, a tenth in the harness's memcmp and isspace calls and vector code. A campaign
# after these changes (load 3.6), its corpus replayed through the checked build (no
# finding):
#
#   fuzz_scan             FUZZ_SANITIZE=none: 1,000,000 executions in 10 s (100,000 a
#                         second), 334 edges, 1,771 features; undefined: 1,000,000 in
#                         11 s (90,909 a second), 366 edges, 1,928 features
#   fuzz_format           FUZZ_SANITIZE=none: 1,000,000 in 6 s (166,666 a second), 52
#                         edges, 160 features
#
# (fuzz_scan counts fewer edges of its own than before, as its harness no longer runs
# vector and string code per input; the scanner's are all still reached.)
#
# Tried, not kept: no coverage in the harness (108,000-119,000 a second, the scanner's own
# edges alike but 2% fewer of its features), -max_len=256 (a quarter faster, 12 edges
# fewer), -use_counters=0 (three times as fast, 40% fewer features), -entropic=0 and
# -entropic_number_of_rarest_features=10 (no gain beyond the noise). fuzz_report spends
# four fifths of its time in the report itself (the take read, converted, traced and
# written as a page).
#
# The corpus each target grows stays in the folder's corpus/, so a later run goes on from
# it. FUZZ_BUILD names the folder (default build-fuzz, or build-fuzz-undefined and
# build-fuzz-none), FUZZ_SANITIZE the checks built in (address, the default, undefined or
# none), FUZZ_JOBS the number of targets run at once (default 2), FUZZ_RUNS a number of
# executions after which a target stops (0: each input of the corpus and seeds once).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
sanitize=${FUZZ_SANITIZE:-address}
case $sanitize in
  address) default_build=$root/build-fuzz ;;
  undefined | none) default_build=$root/build-fuzz-$sanitize ;;
  *) echo "FUZZ_SANITIZE is address, undefined or none" >&2; exit 2 ;;
esac
build=$(mkdir -p "${FUZZ_BUILD:-$default_build}" && cd "${FUZZ_BUILD:-$default_build}" && pwd)
seconds=
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
targets=("$@")
all_targets=(fuzz_scan fuzz_format fuzz_body fuzz_capture_reader fuzz_capture fuzz_rows fuzz_motion
  fuzz_layout fuzz_getstring fuzz_fileinfo fuzz_report)
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
jobs=${FUZZ_JOBS:-2}

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRELVIN_FUZZ=ON -DTRELVIN_FUZZ_SANITIZE="$sanitize" -DTRELVIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}" gen_take >/dev/null

# Seed corpora: the committed seeds, the example, and a generated 60-joint take with odd
# tokens.
seeds=$build/seeds
rm -rf "$seeds" "$build/logs"
mkdir -p "$seeds" "$build/logs" "$build/artifacts" "$build/take"
"$build/bin/gen_take" "$build/take" 40 odd >/dev/null
for t in "${all_targets[@]}"; do
  mkdir -p "$seeds/$t" "$build/corpus/$t"
  if [ -d "$root/tests/fuzz/seeds/$t" ]; then cp "$root"/tests/fuzz/seeds/$t/* "$seeds/$t/"; fi
done
{ cat "$root/examples/old.bod"; printf '\0'; cat "$root/examples/new.bod"; printf '\0'
  cat "$root/examples/walk.cap"; printf '\0'; cat "$root/examples/walk.dat"; } >"$seeds/fuzz_report/example"
{ printf '\0\0bgninput\nfilename walk.dat\nendinput\nobject joint body.hip\n'
  printf 'capture hip 1 3\nbgntracks\nzrot\nyrot\nxrot\nendtracks\n\0181 89.5 x\n1\n\n'; } >"$seeds/fuzz_report/odd"
{ cat "$root/examples/old.bod"; printf '\0'; cat "$root/examples/new.bod"; } >"$seeds/fuzz_body/example"
{ cat "$build/take/old.bod"; printf '\0'; cat "$build/take/new.bod"; } >"$seeds/fuzz_body/take"
cp "$root/examples/walk.cap" "$seeds/fuzz_capture/example"
sed 's/take\.dat/walk.dat/' "$build/take/take.cap" >"$seeds/fuzz_capture/take"
cp "$seeds"/fuzz_capture/* "$seeds/fuzz_capture_reader/"
# The rows: the width (the first byte), no block end in the text (the second), then rows.
{ printf '\x30\x00\x00'; head -c 4000 "$root/examples/walk.dat"; } >"$seeds/fuzz_rows/example"
{ printf '\x28\x00\x00'; head -c 4000 "$build/take/take.dat"; } >"$seeds/fuzz_rows/take"
printf '\x06\x00\x00 1e+ 2\r\n-inf nan(1) 0x1p3\n\n7 x 8\n\t+.5e-3 1.5' >"$seeds/fuzz_rows/odd"
head -c 1000 "$root/examples/walk.dat" >"$seeds/fuzz_scan/example"
head -c 1000 "$build/take/take.dat" >"$seeds/fuzz_scan/take"
cp "$root/examples/walk.dat" "$seeds/fuzz_motion/example"
cp "$root/examples/walk.dat" "$seeds/fuzz_layout/example"
head -c 12000 "$build/take/take.dat" >"$seeds/fuzz_motion/take"
head -n 3 "$root/examples/walk.cap" | tail -n 1 >"$seeds/fuzz_getstring/filename-line"

# Inputs of the shape the target reads: a line or a few of numbers for the scanner, a row
# of up to 32 values for the formatter, whole files for the readers.
max_len() {
  case $1 in
    fuzz_motion) echo 16384 ;;
    fuzz_capture | fuzz_report) echo 8192 ;;
    fuzz_fileinfo) echo 5000 ;;
    fuzz_scan) echo 512 ;;
    fuzz_format) echo 128 ;;
    *) echo 4096 ;;
  esac
}

seconds_for() {
  if [ -n "$seconds" ]; then echo "$seconds"; return; fi
  case $1 in
    fuzz_scan | fuzz_format | fuzz_getstring | fuzz_fileinfo) echo 10 ;;
    fuzz_capture_reader | fuzz_rows) echo 15 ;;
    fuzz_body) echo 20 ;;
    *) echo 30 ;;
  esac
}

run_target() {
  local t=$1 status=0
  local runs=()
  [ -z "${FUZZ_RUNS:-}" ] || runs=(-runs="$FUZZ_RUNS")
  "$build/bin/$t" -seed=1 -max_total_time="$(seconds_for "$t")" "${runs[@]}" -timeout=10 \
    -rss_limit_mb=2048 -max_len="$(max_len "$t")" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" \
    "$build/corpus/$t" "$seeds/$t" >"$build/logs/$t.log" 2>&1 || status=$?
  echo $status >"$build/logs/$t.status"
}

# "N executions in S s (R a second), coverage E edges, F features" from a target's log.
figures() {
  local log=$1 runs time rate cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
  cov=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 |
    sed -n 's/.*cov: \([0-9]*\) ft: \([0-9]*\).*/\1 edges, \2 features/p')
  echo "${runs:-?} executions in ${time:-?} s (${rate:-?} a second), coverage ${cov:-?}"
}

for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
  if [ "$(cat "$build/logs/$t.status")" = 0 ]; then
    echo "$t: $(figures "$build/logs/$t.log"), no finding"
  else
    failed=1
    echo "$t: FINDING (log: $build/logs/$t.log)"
    grep -E "ERROR|PROPERTY|SUMMARY|Test unit written" "$build/logs/$t.log" | head -n 8 || true
  fi
done
exit $failed
