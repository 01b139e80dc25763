#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the system need.
# Only missing packages are installed, so a second run does nothing.
set -euo pipefail

packages=(
  # toolchain and build
  g++ clang lld cmake ninja-build pkg-config
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # sanitizer and fuzzer runtimes for clang
  libclang-rt-14-dev libfuzzer-14-dev
  # window, events, joystick
  libsdl2-dev
  # drawing and fonts
  libcairo2-dev libfontconfig-dev fonts-ipafont-gothic fonts-liberation fonts-dejavu-core
  # JPEG
  libturbojpeg0-dev libjpeg62-turbo-dev
  # IplImage header
  libopencv-core-dev
  # headless display, screenshots; Xlib for the outside display program's pixel check
  xvfb xauth x11-apps imagemagick libx11-dev
  # private network namespace for the test runs
  iproute2 util-linux
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
