#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run. Quick when all are present:
# apt-get runs only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git
  # plug-in framework and its Linux dependencies
  juce-modules-source lv2-dev libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libgl-dev
  libcurl4-gnutls-dev
  # maths, formats and resampling
  libfftw3-dev libsleef-dev libsoxr-dev nlohmann-json3-dev
  # 2D drawing and text; the generators of the drawing document and the fonts (fonttools, DejaVu outlines)
  libcairo2-dev libjpeg62-turbo-dev libharfbuzz-dev libfribidi-dev libicu-dev python3-fonttools
  fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the preset table (tools/preset-table.py) and its test
  python3-numpy python3-scipy
  # the input files of the host tool's tests (tests/host/quandrel-host-test.sh input-files)
  sox
  # a display and software OpenGL for the tests and benchmarks that draw with OpenGL
  xvfb libgl1-mesa-dri libglx-mesa0
  # screenshots of the editor window (import, compare), its window's rectangle (xwininfo) and driving it
  imagemagick x11-utils xdotool
  # the window manager of the host tool's editor storm (tests/host/quandrel-host-test.sh editor-storm)
  openbox
  # fuzzing (tools/fuzz.sh): clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
