#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer) in a
# folder of their own and runs them, printing one table: executions, executions per second, coverage
# and findings per target.
#
#   tools/fuzz.sh [--seconds N] [--jobs N] [--fresh] [--no-build] [--build DIR] [target...]
#   tools/fuzz.sh --seeds          writes the seeds the plug-in itself makes into fuzz/corpus/
#
#   --seconds N   how long each target runs (default 60)
#   --jobs N      how many targets run at once, each at low priority (default 4)
#   --fresh       start from the seed corpus alone, in a corpus folder removed afterwards (the test
#                 command's short runs); otherwise each target's corpus grows in DIR/fuzz-corpus/<target>
#                 from run to run
#   --no-build    run the targets as built
#   --build DIR   the build folder (default build-fuzz/)
#   target        state, presets, classinfo, prefs, audiofiles (default: all)
#
# Seeds come from fuzz/corpus/<target>/ and from the regression inputs in the test fixtures of the
# target's reader. Findings (crash-*, leak-*, timeout-*, oom-* inputs) are written to
# DIR/fuzz-findings/<target>/ and the log of each run to DIR/fuzz-logs/<target>.log; the script exits
# with status 1 when any target found something.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

seconds=60
jobs=4
fresh=0
build_first=1
seeds=0
build="${QUANDREL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --no-build) build_first=0; shift ;;
    --build) build=$2; shift 2 ;;
    --seeds) seeds=1; shift ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
all_targets=(state presets classinfo prefs audiofiles)
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

# The test fixtures that hold each reader's regression inputs.
fixtures_of() {
  case $1 in
    state) echo "$root/tests/core/state/fixtures" ;;
    presets) echo "$root/tests/ui/presets/fixtures" ;;
    classinfo) echo "$root/tests/platform/component/fixtures" ;;
    prefs) echo "$root/tests/platform/prefs/fixtures" ;;
    audiofiles) echo "$root/tests/tools/host/fixtures" ;;
    *) echo "unknown target $1" >&2; exit 2 ;;
  esac
}

if [ $build_first -eq 1 ]; then
  "$root/tools/install-deps.sh"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUANDREL_FUZZ=ON >/dev/null
  build_targets=()
  for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
  [ $seeds -eq 0 ] || build_targets=(quandrel-fuzz-seeds)
  cmake --build "$build" --target "${build_targets[@]}" -- -j"${QUANDREL_FUZZ_BUILD_JOBS:-3}"
fi

if [ $seeds -eq 1 ]; then
  "$build/fuzz/quandrel-fuzz-seeds" "$root/fuzz/corpus"
  exit 0
fi

# A small quarantine: the readers allocate and free much per input, and the default one (256 MB)
# keeps the memory from being reused, which makes every run fault in fresh pages at half the speed.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
logs="$build/fuzz-logs"
findings_root="$build/fuzz-findings"
mkdir -p "$logs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run_target() {
  local t=$1 corpus findings seeds_dir fixtures
  findings="$findings_root/$t"
  mkdir -p "$findings"
  if [ $fresh -eq 1 ]; then
    corpus="$scratch/$t"
  else
    corpus="$build/fuzz-corpus/$t"
  fi
  mkdir -p "$corpus"
  seeds_dir="$root/fuzz/corpus/$t"
  fixtures=$(fixtures_of "$t")
  local dirs=("$corpus" "$seeds_dir")
  [ -d "$fixtures" ] && dirs+=("$fixtures")
  # Finds from before stay in the findings folder; only what this run writes counts.
  date +%s.%N > "$scratch/$t.start"
  nice -n 10 "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -dict="$root/fuzz/dict/$t.dict" -artifact_prefix="$findings/" "${dirs[@]}" >"$logs/$t.log" 2>&1 || true
}

pids=()
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$t" ] || { echo "fuzz_$t is not built in $build" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_target "$t" &
  pids+=($!)
done
wait "${pids[@]}"

# One row per target from the last status line and the final statistics of its log.
status=0
printf '%-10s %8s %13s %9s %9s %9s %8s  %s\n' target seconds executions exec/s coverage features corpus findings
for t in "${targets[@]}"; do
  log="$logs/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9A-Za-z]*\).*/\1/p' <<<"$last")
  found=$(find "$findings_root/$t" -type f -newer "$scratch/$t.start" -printf '%f ' 2>/dev/null || true)
  if [ -z "$execs" ]; then
    # A run stopped by a finding prints no final statistics: take the count from its last status line.
    execs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")
  fi
  if [ -n "$found" ] || grep -qE '^==[0-9]+==ERROR|^SUMMARY: |==fuzz== broken check' "$log"; then
    status=1
    found=${found:-"see $log"}
  fi
  printf '%-10s %8s %13s %9s %9s %9s %8s  %s\n' "$t" "$seconds" "${execs:--}" "${rate:--}" "${cov:--}" \
    "${ft:--}" "${corp:--}" "${found:-none}"
done
exit $status
