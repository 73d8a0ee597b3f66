#!/usr/bin/env bash
# Instruction profile of the engine host's block (callgrind), per case of the engine host's render
# benchmark (BM_EngineHostRender in bench/engine/ZYLPublicDSPBench.cpp: a fixed count of blocks, and
# no part of the chain run outside them): instructions per frame of the whole block and of the
# functions that take the most, self cost. Instruction counts do not depend on the machine's load, so two builds
# compare exactly where wall-clock figures would not. Valgrind runs the AVX2+FMA kernel set (it does
# not run AVX-512), so the figures are that set's. Callgrind counts each byte a "rep movsb" copy moves as
# an instruction, so the C library's memcpy weighs far more here than in time.
#
#   tools/profile-engine.sh [BENCH_BINARY] [CASE ...]
#       CASE: Default_Normal_512 (default: Default_Normal_512 Default_HQ_512 Default_Normal_64
#       Every_Normal_512); BENCH_BINARY defaults to build/bench/quandrel_bench.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench="${1:-$root/build/bench/quandrel_bench}"
shift || true
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(Default_Normal_512 Default_HQ_512 Default_Normal_64 Every_Normal_512)
command -v valgrind >/dev/null || { echo "valgrind is needed (Debian: apt-get install valgrind)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy, so that a rebuild while the profile runs cannot change the binary under it.
cp "$bench" "$work/bench"

for case in "${cases[@]}"; do
  valgrind --tool=callgrind --callgrind-out-file="$work/$case.out" --collect-atstart=no \
    "--toggle-collect=ZYLPublicDSP::renderBlock*" "$work/bench" --benchmark_filter="BM_EngineHostRender/$case/" \
    >"$work/$case.log" 2>&1 &
done
wait

for case in "${cases[@]}"; do
  block=${case##*_}
  if ! grep -q "BM_EngineHostRender/$case" "$work/$case.log"; then
    echo "$case: the benchmark did not finish under valgrind"; tail -n 5 "$work/$case.log"; continue
  fi
  # Blocks the benchmark renders: one second of warm-up, one call before the ten timed seconds, and
  # those ten seconds.
  blocks=$((48000 / block + 1 + 10 * 48000 / block))
  frames=$((blocks * block))
  total=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/$case.log")
  printf '\n%s: %d instructions per frame (%d blocks of %d frames)\n' "$case" $((total / frames)) "$blocks" "$block"
  callgrind_annotate --inclusive=no "$work/$case.out" 2>/dev/null |
    awk -v frames="$frames" -v total="$total" '
      /^-+$/ { rule++; next }
      rule >= 4 && $1 ~ /^[0-9,]+$/ && !/PROGRAM TOTALS/ {
        ir = $1; gsub(",", "", ir)
        name = $0; sub(/^[^?]*\?\?\?:/, "", name); sub(/^ *[0-9,]+ +\([ 0-9.]+%\) +/, "", name)
        lib = name; sub(/^.*\[/, "", lib); sub(/\].*$/, "", lib); sub(/^.*\//, "", lib)
        gsub(/\(anonymous namespace\)/, "{anonymous}", name)
        sub(/ \[.*$/, "", name); sub(/\(.*$/, "", name)
        if (name ~ /^0x/) name = name " in " lib
        if (++shown <= 14) printf "  %7.1f  %5.1f %%  %s\n", ir / frames, 100 * ir / total, substr(name, 1, 110)
      }'
done
