#!/usr/bin/env bash
# Times Quandrel against the plug-ins a Linux user would pick instead, as a host runs them, and prints
# one table of real-time factors: stereo at 48 kHz (ZamTube runs mono), blocks of 512 and 64.
# Every timed pass, of every plug-in and of the engine host alone, follows at least 1.5 s of untimed
# work in its process, so that the table compares warm processors (a processor that has just idled, as
# between one process and the next, runs the first timed work 15-25 % slower).
# Quandrel runs in normal and high-quality mode, at the "Default" preset (tube and tape at work, the
# wow engine running at amount 0) and with every section at work; each row shows it as LV2 and VST3
# beside the engine host alone on the same signal (the engine benchmark BM_EngineHostDemo). The ratios
# the chain's budget names follow the table. This machine's speed drifts by a third from one process to
# the next (other work, another thread on the same core), so each Quandrel process also runs the Calf
# Tape Simulator, and both block sizes, in turns: every round times each combination once, and the
# LV2 and VST3 ratios are the medians of the ratios within each round. The Calf row shows the median
# of those processes' figures; the engine's ratios against it cross processes and are printed for
# scale. Installs the peers (Debian's calf-plugins, zam-plugins, lsp-plugins-lv2) when they are
# missing and builds the plug-in, the host tool and the benchmarks in Release first, with a display
# for the framework (tools/display.sh).
#
#   tools/bench-plugins.sh [ROUNDS]   ROUNDS: timed rounds over the 4 s demo signal per process (default 11)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs="${1:-11}"

"$root/tools/install-deps.sh"
peers=(calf-plugins zam-plugins lsp-plugins-lv2)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The LV2 build step and the plug-ins load the framework, which connects to a display.
# shellcheck source=tools/display.sh
source "$root/tools/display.sh"
quandrel_start_display

build="${QUANDREL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quandrel-host Quandrel_VST3 Quandrel_LV2 quandrel_bench >/dev/null
host="$build/tools/quandrel-host"
artefacts="$build/plugin/Quandrel_artefacts/Release"
lv2=/usr/lib/lv2

# Every section at work, as normalised values: drive +30 %, tube and tape at 120 % with bias and
# noise, tape mode C90 Hi, opto 120 % between the stages, filter tilt +3 dB and both ladders at 6 dB
# resonance and -50 % slope, emphasis tilt +6 dB with both bands at 6 dB, wow 30 % with random drift,
# ripple 30 %.
every=(--set 1=0.65 --set 2=0.6 --set 4=0.3 --set 5=0.2 --set 7=0.6 --set 8=0.0645161 --set 9=0.3
       --set 10=0.2 --set 13=0.6 --set 14=0.333333 --set 24=0.583333 --set 26=0.625 --set 27=0.25
       --set 29=0.625 --set 30=0.25 --set 34=0.666667 --set 36=0.625 --set 39=0.625 --set 45=0.732487
       --set 51=1 --set 54=0.732487)

# One bench process: its output, or nothing when it failed.
bench() {
  "$host" bench --runs "$runs" --block 512 --also-block 64 "$@" 2>/dev/null || true
}
# From a bench output: the median factor of the first or second plug-in at a block size, or "failed".
factorOf() { # output, 1 or 2, block
  local v
  v=$(grep " blocks of $3, " <<<"$1" | sed -n "$2"'s/.*: \([0-9.]*\)x real time.*/\1/p')
  echo "${v:-failed}"
}
# From a bench output: the median of a ratio within rounds, by its line's start and end, or "-".
ratioOf() { # output, what follows "ratio ", what ends the label
  local v
  v=$(grep "^ratio $2.*$3: " <<<"$1" | sed -n '1s/.*: \([0-9.]*\) (median.*/\1/p')
  echo "${v:--}"
}
median() { tr ' ' '\n' | grep -E '^[0-9.]+$' | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "failed" }'; }

# Quandrel reads its presets from a scratch home, so a user's own favourite preset is not timed.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; [ -z "${quandrel_xvfb_pid:-}" ] || kill "$quandrel_xvfb_pid" 2>/dev/null || true' EXIT

rows=()
row() { # name, setting, channels, target at 512, bench arguments...
  local name=$1 setting=$2 channels=$3 target=$4
  shift 4
  local out
  out=$(bench "$@")
  rows+=("$(printf '%-26s  %-14s  %-8s  %9s  %9s  %9s  %9s  %9s  %9s  %s' "$name" "$setting" "$channels" \
    "$(factorOf "$out" 1 512)" "" "" "$(factorOf "$out" 1 64)" "" "" "$target")")
  echo "${rows[-1]}" >&2
}

# The engine host alone on the demo signal: one benchmark run, factors by case name.
declare -A engine
while read -r name value; do
  engine[$name]=$value
done < <("$build/bench/quandrel_bench" --benchmark_filter='BM_EngineHostDemo/' 2>/dev/null |
  sed -n 's/^BM_EngineHostDemo\/\([A-Za-z]*_[A-Za-z]*_[0-9]*\).*realtime_factor=\([0-9.k]*\).*/\1 \2/p')
engineFactor() { # case name: the factor, "k" for thousands spelled out
  local v=${engine[$1]:-failed}
  [[ $v == *k ]] && v=$(awk -v x="${v%k}" 'BEGIN { printf "%.1f", x * 1000 }')
  echo "$v"
}

# Quandrel as LV2 and VST3 by setting, each in one process with the Calf Tape Simulator in turns.
calf="$lv2/calf.lv2"
calfUri=http://calf.sourceforge.net/plugins/TapeSimulator
declare -A factors ratios
calf512s="" calf64s=""
quandrelRow() { # label, setting, case name, target, bench arguments...
  local label=$1 setting=$2 case=$3 target=$4
  shift 4
  local block format bundle out
  for format in LV2 VST3; do
    bundle="$artefacts/$format/Quandrel.$( [ $format = LV2 ] && echo lv2 || echo vst3 )"
    out=$(HOME="$scratch" bench --plugin "$bundle" "$@" --against "$calf" --against-uri "$calfUri")
    for block in 512 64; do
      factors[$format,$case,$block]=$(factorOf "$out" 1 $block)
    done
    calf512s+=" $(factorOf "$out" 2 512)" calf64s+=" $(factorOf "$out" 2 64)"
    ratios[$format,$case,calf]=$(ratioOf "$out" "$format Quandrel /" "blocks of 512")
    ratios[$format,$case,self]=$(ratioOf "$out" "$format Quandrel," "64 / 512")
  done
  for block in 512 64; do
    factors[engine,$case,$block]=$(engineFactor "${case}_$block")
  done
  rows+=("$(printf '%-26s  %-14s  %-8s  %9s  %9s  %9s  %9s  %9s  %9s  %s' "$label" "$setting" stereo \
    "${factors[LV2,$case,512]}" "${factors[VST3,$case,512]}" "${factors[engine,$case,512]}" \
    "${factors[LV2,$case,64]}" "${factors[VST3,$case,64]}" "${factors[engine,$case,64]}" "$target")")
  echo "${rows[-1]}" >&2
}

echo "Timing (processor time of the host's thread, median of $runs rounds over the 4 s demo signal)..." >&2
quandrelRow "Quandrel" "Default" Default_Normal ">= 2.1x Calf" --set 44=0
quandrelRow "Quandrel HQ" "Default" Default_HQ ">= 0.46x Calf" --set 44=1
quandrelRow "Quandrel" "every section" Every_Normal ">= 1.0x Calf" "${every[@]}" --set 44=0
quandrelRow "Quandrel HQ" "every section" Every_HQ "" "${every[@]}" --set 44=1
calf512=$(median <<<"$calf512s") calf64=$(median <<<"$calf64s")
rows+=("$(printf '%-26s  %-14s  %-8s  %9s  %9s  %9s  %9s  %9s  %9s  %s' "Calf Tape Simulator" default stereo \
  "$calf512" "" "" "$calf64" "" "" "(median of the Quandrel processes' turns)")")
row "Calf Saturator" default stereo "" --plugin "$lv2/calf.lv2" --uri http://calf.sourceforge.net/plugins/Saturator
row "Calf Compressor" default stereo "" --plugin "$lv2/calf.lv2" --uri http://calf.sourceforge.net/plugins/Compressor
row "ZamTube" default mono "" --plugin "$lv2/ZamTube.lv2" --uri urn:zamaudio:ZamTube --channels 1
row "LSP Compressor Stereo" default stereo "" --plugin "$lv2/lsp-plugins.lv2" --uri http://lsp-plug.in/plugins/lv2/compressor_stereo

echo
echo "Real-time factors at 48 kHz ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)); peers as LV2"
printf '%-26s  %-14s  %-8s  %9s  %9s  %9s  %9s  %9s  %9s  %s\n' "plug-in" "setting" "channels" "LV2 512" "VST3 512" \
  "engine 512" "LV2 64" "VST3 64" "engine 64" "target (512)"
printf '%s\n' "${rows[@]}"

# The budget's ratios: against the Calf Tape Simulator at 512 frames, and 64 frames against 512. LV2
# and VST3: medians within rounds of one process; the engine: its factors over the Calf row's.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else printf "-" }'; }
echo
printf '%-40s  %8s  %8s  %8s  %s\n' "ratio" "LV2" "VST3" "engine" "target"
for spec in "Default normal / Calf Tape Simulator, 512|Default_Normal|calf|2.1" \
            "Default HQ / Calf Tape Simulator, 512|Default_HQ|calf|0.46" \
            "Every section normal / Calf, 512|Every_Normal|calf|1.0" \
            "Default normal, 64 / 512|Default_Normal|self|0.8" \
            "Default HQ, 64 / 512|Default_HQ|self|0.8"; do
  IFS='|' read -r label case against target <<<"$spec"
  line=$(printf '%-40s' "$label")
  for format in LV2 VST3; do
    line+=$(printf '  %8s' "$(ratio "${ratios[$format,$case,$against]}" 1)")
  done
  if [ "$against" = calf ]; then
    r=$(ratio "${factors[engine,$case,512]}" "$calf512")
  else
    r=$(ratio "${factors[engine,$case,64]}" "${factors[engine,$case,512]}")
  fi
  echo "$line$(printf '  %8s' "$r")  >= $target"
done
echo "(Calf Tape Simulator: ${calf512}x at 512 frames, ${calf64}x at 64, medians of the Quandrel processes' turns)"
