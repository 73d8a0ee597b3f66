#!/usr/bin/env bash
# Checks that no kernel set shares inline code with another set or with the rest of the program. The
# linker keeps one copy of each weak symbol (inline functions, template instances, vtables) for the
# whole program; a copy compiled with one set's instruction flags would then run on processors of every
# set. So every weak symbol defined in the objects compiled from a set's folder (dsp/vector/<set>/) must
# name that set's namespace (quandrel::simd::<set>::) or class (ZYL<SET>), and no weak symbol may be
# defined in the objects of two sets, or of a set and of baseline code.
#
#   check-kernel-symbols.sh BUILD_DIR
#       checks the objects of the build in BUILD_DIR (against every library of the program), then makes
#       an unoptimised build of the vector library in BUILD_DIR/kernel-symbols-O0 and checks its objects
#       (without optimisation nothing is inlined, so every shared function shows).
#   check-kernel-symbols.sh --planted BUILD_DIR CXX
#       compiles a small template, unoptimised, into an SSE4.1 and an AVX object, adds them to those
#       sets' objects of BUILD_DIR and succeeds only when the check reports the template.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sets=(sse41 avx avxfma avx2fma avx512f)
declare -A classOf=([sse41]=ZYLSSE41 [avx]=ZYLAVX [avxfma]=ZYLAVXFMA [avx2fma]=ZYLAVX2FMA [avx512f]=ZYLAVX512F)
declare -A flagsOf=([sse41]=-msse4.1 [avx]=-mavx)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check LABEL VECTOR_OBJECT_DIR BASELINE_LIST [SET=EXTRA_OBJECT ...]
# VECTOR_OBJECT_DIR holds one folder of objects per set; BASELINE_LIST names the baseline objects, one a
# line. Prints every violation and returns 1 if there is any.
check() {
  local label=$1 dir=$2 baseline=$3
  shift 3
  local failed=0 set
  : >"$work/weak-all"
  for set in "${sets[@]}"; do
    local objects=("$dir/$set"/*.o)
    if [[ ! -e ${objects[0]} ]]; then
      echo "$label: no objects of the $set set in $dir/$set"
      failed=1
      continue
    fi
    local extra
    for extra in "$@"; do
      [[ ${extra%%=*} == "$set" ]] && objects+=("${extra#*=}")
    done
    # Weak definitions: W/w (functions), V/v (objects), u (unique globals, such as static locals).
    nm --defined-only "${objects[@]}" | awk 'NF == 3 && $2 ~ /^[WwVvu]$/ {print $3}' | sort -u >"$work/weak-$set"
    c++filt <"$work/weak-$set" >"$work/names-$set"
    local own="quandrel::simd::$set::" class=${classOf[$set]}
    while IFS= read -r name; do
      if [[ $name != *"$own"* ]] && ! [[ $name =~ (^|[^A-Za-z0-9_])$class([^A-Za-z0-9_]|$) ]]; then
        echo "$label: the $set set defines the weak symbol '$name', which names neither $own nor $class"
        failed=1
      fi
    done <"$work/names-$set"
    sed "s/\$/ $set/" "$work/weak-$set" >>"$work/weak-all"
  done
  # A symbol in two sets' objects.
  local shared
  shared=$(awk '{sets[$1] = sets[$1] " " $2; count[$1]++} END {for (s in count) if (count[s] > 1) print s sets[s]}' \
    "$work/weak-all")
  if [[ -n $shared ]]; then
    while read -r symbol owners; do
      echo "$label: the sets $owners all define '$(c++filt "$symbol")'"
    done <<<"$shared"
    failed=1
  fi
  # A symbol in a set's and in baseline objects.
  if [[ -s $baseline ]]; then
    xargs nm --defined-only <"$baseline" | awk 'NF == 3 {print $3}' | sort -u >"$work/baseline"
    for set in "${sets[@]}"; do
      [[ -f $work/weak-$set ]] || continue
      comm -12 "$work/weak-$set" "$work/baseline" | while read -r symbol; do
        echo "$label: the $set set and baseline code both define '$(c++filt "$symbol")'"
      done | grep . && failed=1
    done
  fi
  return $failed
}

vector_dir() { echo "$1/dsp/vector/CMakeFiles/quandrel_vector.dir"; }

# The baseline objects of a build: those of the program's own libraries outside the set folders.
baseline_objects() {
  local build=$1 scratch=$2 set prune=()
  for set in "${sets[@]}"; do
    prune+=(! -path "$(vector_dir "$build")/$set/*")
  done
  find "$build" -path "$scratch" -prune -o -path '*/CMakeFiles/quandrel_*.dir/*' -name '*.o' \
    ! -path '*/quandrel_juce.dir/*' ! -path '*/quandrel_tests.dir/*' ! -path '*/quandrel_bench.dir/*' \
    ! -path '*/quandrel_asan_tests.dir/*' "${prune[@]}" -print
}

if [[ ${1:-} == --planted ]]; then
  build=$2 cxx=$3
  printf '%s\n' 'namespace planted { template <class T> T twice(T x) { return x + x; } }' \
    'float plantedUse(float x) { return planted::twice(x); }' >"$work/planted.cpp"
  extras=()
  for set in sse41 avx; do
    "$cxx" -O0 "${flagsOf[$set]}" -c "$work/planted.cpp" -o "$work/planted-$set.o"
    extras+=("$set=$work/planted-$set.o")
  done
  : >"$work/no-baseline"
  if report=$(check "planted" "$(vector_dir "$build")" "$work/no-baseline" "${extras[@]}"); then
    echo "the planted shared template was not reported"
    exit 1
  fi
  echo "$report"
  grep -q "the sse41 set defines the weak symbol 'float planted::twice<float>(float)'" <<<"$report"
  grep -q "the sets sse41 avx all define 'float planted::twice<float>(float)'" <<<"$report"
  exit 0
fi

build=$(cd "$1" && pwd)
scratch="$build/kernel-symbols-O0"
status=0
baseline_objects "$build" "$scratch" >"$work/release-baseline"
check "$(basename "$build") build" "$(vector_dir "$build")" "$work/release-baseline" || status=1

# The unoptimised build: the vector library alone, compiled through the same cache.
cmake -S "$root" -B "$scratch" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DBUILD_TESTING=OFF -DQUANDREL_BENCHMARKS=OFF >/dev/null
cmake --build "$scratch" --target quandrel_vector -- -j3 >/dev/null
find "$(vector_dir "$scratch")" -name '*.o' $(printf "! -path $(vector_dir "$scratch")/%s/* " "${sets[@]}") \
  >"$work/o0-baseline"
check "-O0 build" "$(vector_dir "$scratch")" "$work/o0-baseline" || status=1
[[ $status == 0 ]] && echo "no kernel set shares a weak symbol with another set or with baseline code"
exit $status
