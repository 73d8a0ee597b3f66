#!/usr/bin/env bash
# Builds everything (plug-in, host tool, tests, benchmarks) and runs the whole test suite.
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
