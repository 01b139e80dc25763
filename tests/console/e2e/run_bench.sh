#!/usr/bin/env bash
# Runs the console benchmark under a fresh Xvfb, so that the X server's CPU is counted too.
#
#   tests/console/e2e/run_bench.sh [build dir (default: build)] [benchmark options]
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
shift || true
cmake --build "$build" -j 8 --target console_bench >/dev/null

display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done

DISPLAY=":$display" SDL_VIDEODRIVER=x11 KAVO_XSERVER_PID=$xvfb "$build/bench/console_bench" "$@"
