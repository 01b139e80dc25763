#!/usr/bin/env bash
# Runs the console against the stand-in board on this machine.
#
#   scripts/run_demo.sh
#
# Installs the missing Debian packages, builds KAVO3_QMX and board_sim into build/, starts the
# board on 127.0.0.1 and the console in run/ with docs/examples/config.csv (the board at
# 127.0.0.1, meters, link rules and two banks). With a display the console runs until its window is
# closed (or Esc). Without one it runs under Xvfb for KAVO_DEMO_SECONDS (8) seconds, saves a
# screenshot of its window to run/console.png, and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install_deps.sh
# The same configuration of build/ as scripts/test.sh, so that neither undoes the other's.
# shellcheck source=scripts/configure.sh
source "$root/scripts/configure.sh"
configure_build normal
cmake --build "$build_dir" -j "$(nproc)" --target KAVO3_QMX board_sim

mkdir -p run
cp docs/examples/config.csv run/config.csv

pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT

"$root/build/bin/board_sim" 127.0.0.1 &
pids+=($!)

if [ -n "${DISPLAY:-}" ]; then
  (cd run && exec "$root/build/bin/KAVO3_QMX")
  exit 0
fi

# No display: a virtual one on the first free number from :90.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
export DISPLAY=":$display"

(cd run && SDL_VIDEODRIVER=x11 exec "$root/build/bin/KAVO3_QMX") &
console=$!
pids+=($console)
sleep "${KAVO_DEMO_SECONDS:-8}"
if ! kill -0 "$console" 2>/dev/null; then
  echo "the console has ended early" >&2
  exit 1
fi
# The window sits at (0, 0) without a window manager: its 1024x744 client area.
xwd -root -silent -display "$DISPLAY" | convert xwd:- -crop 1024x744+0+0 +repage run/console.png
echo "screenshot: run/console.png"
