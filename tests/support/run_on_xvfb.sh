#!/usr/bin/env bash
# Runs test programs with SDL's x11 driver on an X server of their own:
#
#   run_on_xvfb.sh PROGRAM...
#
# Starts Xvfb on a free display (display :N when KAVO_XVFB_DISPLAY=N, for a machine that other
# runs share), runs each program once with all its tests (each within a time limit), and stops
# the server. Exits 77 (skipped) when Xvfb is missing, 1 when a program failed.
set -euo pipefail

if ! command -v Xvfb >/dev/null; then
  echo "x11 run: Xvfb is missing, skipped"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kavo_xvfb.XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes the display number it took to the descriptor once it accepts clients.
Xvfb ${KAVO_XVFB_DISPLAY:+":$KAVO_XVFB_DISPLAY"} -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  grep -q '^[0-9]' "$work/display" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q '^[0-9]' "$work/display" 2>/dev/null; then
  echo "x11 run: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY SDL_VIDEODRIVER=x11

failed=0
for program in "$@"; do
  echo "=== $(basename "$program") on $DISPLAY"
  # (A program that started SDL's events itself may take SIGTERM only as SDL's quit event.)
  if ! timeout -k 5 100 "$program" --gtest_brief=1; then
    echo "x11 run: $(basename "$program") failed" >&2
    failed=1
  fi
done
exit "$failed"
