#!/usr/bin/env bash
# Writes the engine's reference renders (tests/engine/fixtures/golden-renders.{txt,bin}) from the
# build in BUILD_DIR (default build/). Run it on the commit before a change that must keep the output,
# or in the commit that changes the output on purpose, saying why.
#
#   tools/make-golden-renders.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QUANDREL_BUILD_DIR:-$root/build}"
cmake --build "$build" --target quandrel_tests >/dev/null
mkdir -p "$root/tests/engine/fixtures"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
HOME="$scratch" XDG_CACHE_HOME="$scratch/cache" QUANDREL_GOLDEN_RENDERS_WRITE="$root/tests/engine/fixtures" \
  "$build/tests/quandrel_tests" --gtest_filter='ZYLPublicDSPGolden.*'
wc -l "$root/tests/engine/fixtures/golden-renders.txt"
