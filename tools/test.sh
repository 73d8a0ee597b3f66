#!/usr/bin/env bash
# Builds everything (plug-in, host tool, tests, benchmarks) and runs the whole test suite, then builds the
# fuzz targets in a folder of their own and runs each for a few seconds from its seed corpus.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh"
build="${QUANDREL_BUILD_DIR:-$root/build}"
ccache --max-size=10G >/dev/null 2>&1 || true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"
source "$root/tools/display.sh"
quandrel_start_display
cd "$build"
ctest --output-on-failure --timeout 600 -j"$(nproc)"

# The fuzz targets (clang's libFuzzer with sanitizers; tools/fuzz.sh runs them for longer).
fuzz_build="${QUANDREL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUANDREL_FUZZ=ON
cmake --build "$fuzz_build" --target quandrel_fuzz
ctest --test-dir "$fuzz_build" --output-on-failure --timeout 600 -L fuzz -j4
