#!/usr/bin/env bash
# Times Quandrel against the plug-ins a Linux user would pick instead, as a host runs them, and prints
# one table of real-time factors: stereo at 48 kHz (ZamTube runs mono), blocks of 512 and 64.
# Quandrel runs as LV2 and VST3, in normal and high-quality mode, at the "Default" preset (tube and
# tape at work, the wow engine running at amount 0) and with every section at work. Installs the
# peers (Debian's calf-plugins, zam-plugins, lsp-plugins-lv2) when they are missing and builds the
# plug-in and the host tool in Release first.
#
#   tools/bench-plugins.sh [RUNS]     RUNS: timed passes over the 4 s demo signal per row (default 5)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs="${1:-5}"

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

build="${QUANDREL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quandrel-host Quandrel_VST3 Quandrel_LV2 >/dev/null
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

# The median real-time factor of one bench run, or "failed".
factor() {
  local out
  if out=$("$host" bench --runs "$runs" "$@" 2>/dev/null); then
    sed -n 's/.*: \([0-9.]*\)x real time.*/\1/p' <<<"$out" | tail -n 1
  else
    echo failed
  fi
}

# Quandrel reads its presets from a scratch home, so a user's own favourite preset is not timed.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

rows=()
row() { # name, setting, channels, target at 512, bench arguments...
  local name=$1 setting=$2 channels=$3 target=$4
  shift 4
  local f512 f64
  f512=$(factor --block 512 "$@")
  f64=$(factor --block 64 "$@")
  rows+=("$(printf '%-26s  %-14s  %-8s  %9s  %9s  %s' "$name" "$setting" "$channels" "$f512" "$f64" "$target")")
  echo "${rows[-1]}" >&2
}

echo "Timing (processor time of the host's thread, median of $runs passes over the 4 s demo signal)..." >&2
for format in LV2 VST3; do
  bundle="$artefacts/$format/Quandrel.$( [ $format = LV2 ] && echo lv2 || echo vst3 )"
  HOME="$scratch" row "Quandrel $format" "Default" stereo ">= 100x" --plugin "$bundle"
  HOME="$scratch" row "Quandrel $format HQ" "Default" stereo ">= 25x" --plugin "$bundle" --set 44=1
  HOME="$scratch" row "Quandrel $format" "every section" stereo "" --plugin "$bundle" "${every[@]}"
  HOME="$scratch" row "Quandrel $format HQ" "every section" stereo "" --plugin "$bundle" "${every[@]}" --set 44=1
done
row "Calf Tape Simulator" default stereo "" --plugin "$lv2/calf.lv2" --uri http://calf.sourceforge.net/plugins/TapeSimulator
row "Calf Saturator" default stereo "" --plugin "$lv2/calf.lv2" --uri http://calf.sourceforge.net/plugins/Saturator
row "Calf Compressor" default stereo "" --plugin "$lv2/calf.lv2" --uri http://calf.sourceforge.net/plugins/Compressor
row "ZamTube" default mono "" --plugin "$lv2/ZamTube.lv2" --uri urn:zamaudio:ZamTube --channels 1
row "LSP Compressor Stereo" default stereo "" --plugin "$lv2/lsp-plugins.lv2" --uri http://lsp-plug.in/plugins/lv2/compressor_stereo

echo
echo "Real-time factors at 48 kHz ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-26s  %-14s  %-8s  %9s  %9s  %s\n' "plug-in" "setting" "channels" "block 512" "block 64" "target (512)"
printf '%s\n' "${rows[@]}"
