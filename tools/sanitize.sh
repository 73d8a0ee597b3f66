#!/usr/bin/env bash
# Builds everything with sanitizers in a folder of its own and runs the tests there.
#   tools/sanitize.sh address [ctest arguments...]   AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   tools/sanitize.sh thread  [ctest arguments...]   ThreadSanitizer (build-tsan/)
# Tests that count C allocations are skipped in these builds (the sanitizer owns malloc and free).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:-}
case $kind in
  address) build="${QUANDREL_BUILD_DIR:-$root/build-asan}" ;;
  thread) build="${QUANDREL_BUILD_DIR:-$root/build-tsan}" ;;
  *) echo "usage: $0 address|thread [ctest arguments...]" >&2; exit 2 ;;
esac
shift
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUANDREL_SANITIZE="$kind" \
  -DQUANDREL_BENCHMARKS=OFF
# The build runs programs of its own, instrumented as everything else (the LV2 bundle's manifest
# generator loads the plug-in): the leak checker would end them, and the build, on what the libraries
# they load keep until exit (fontconfig's caches). The tests' own settings follow.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" cmake --build "$build"
# Allocation-failure tests ask for more memory than exists and expect a null or std::bad_alloc back.
# Leaks are not reported: at exit the framework's singletons and the plug-in modules the host tests
# have already unloaded hold memory that cannot be told apart from a leak (the fuzz targets check the
# readers for leaks). Where leak checking is switched on, fontconfig's own is suppressed.
export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=0:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export TSAN_OPTIONS="allocator_may_return_null=1:halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/support/tsan.supp:${TSAN_OPTIONS:-}"
cd "$build"
ctest --output-on-failure --timeout 1800 -j"$(nproc)" "$@"
