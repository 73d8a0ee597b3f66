#!/usr/bin/env bash
# Builds the benchmark binary and runs every benchmark (or those matching the filter given as the first
# argument), printing one table: time per iteration and each benchmark's ratios against its reference
# (plain scalar loop, FFTW, libm, libsoxr, ...).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh"
build="${QUANDREL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quandrel_bench
source "$root/tools/display.sh"
quandrel_start_display
filter="${1:-.}"
"$build/bench/quandrel_bench" --benchmark_filter="$filter" --benchmark_min_time="${QUANDREL_BENCH_MIN_TIME:-0.1}" \
  --benchmark_counters_tabular=true
