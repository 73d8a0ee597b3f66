#!/usr/bin/env bash
# Builds the plug-in, installs it for the user's hosts (~/.vst3, ~/.lv2) and renders a demo signal, or
# the WAV file given as the first argument, through the default setting with the host tool.
#   tools/demo.sh [input.wav]      output: build/demo-out.wav (QUANDREL_DEMO_OUT overrides)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -ge 1 ] && [ ! -f "$1" ]; then
  echo "demo.sh: no such file: $1" >&2
  exit 2
fi
input=${1:+$(cd "$(dirname "$1")" && pwd)/$(basename "$1")}

"$root/tools/install-deps.sh"
build="${QUANDREL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Quandrel_VST3 Quandrel_LV2 Quandrel_Standalone quandrel-host

artefacts="$build/plugin/Quandrel_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Quandrel.vst3" "$HOME/.lv2/Quandrel.lv2"
cp -r "$artefacts/VST3/Quandrel.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Quandrel.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/Quandrel.vst3 and $HOME/.lv2/Quandrel.lv2"
# The editor's text font goes to the maker's support folder, where the plug-in looks for it.
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
[[ "$data_home" = /* ]] || data_home="$HOME/.local/share"
mkdir -p "$data_home/Vantrelle/.assets"
cp "$root/resources/support/TextVariable.ttf" "$data_home/Vantrelle/.assets/.textv.1"
echo "Installed the text font in $data_home/Vantrelle/.assets/.textv.1"
echo "Standalone: $artefacts/Standalone/Quandrel"

# Render through the installed copy, as a host would load it. The host tool renders offline, as a
# host's export does, and replaces the output only with a complete render; a failed render leaves no
# demo behind, not even an older one that could pass for it.
out="${QUANDREL_DEMO_OUT:-$build/demo-out.wav}"
host="$build/tools/quandrel-host"
rm -f "$out"
if [ -n "$input" ]; then
  "$host" render --plugin "$HOME/.vst3/Quandrel.vst3" --in "$input" --out "$out"
else
  "$host" render --plugin "$HOME/.vst3/Quandrel.vst3" --demo --out "$out"
fi || { rm -f "$out"; echo "demo.sh: the render failed; no demo written" >&2; exit 1; }
echo "Rendered $out"
