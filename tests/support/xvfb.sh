#!/usr/bin/env bash
# Starts an X server of the caller's own, sourced by the scripts that run programs under X:
#
#   source tests/support/xvfb.sh
#   start_xvfb WORK_DIR NAME SCREEN [DISPLAY_NUMBER]
#
# Starts Xvfb on a free display (or on :DISPLAY_NUMBER), waits until it accepts clients, exports
# DISPLAY and SDL_VIDEODRIVER=x11, and stops the server and removes WORK_DIR when the caller
# exits. Exits 77 (skipped) when Xvfb is missing and 1 when it does not start; NAME begins the
# messages.
start_xvfb() {
  local work=$1 name=$2 screen=$3 number=${4:-}
  xvfb_pid=""
  xvfb_work=$work
  trap stop_xvfb EXIT
  if ! command -v Xvfb >/dev/null; then
    echo "$name: Xvfb is missing, skipped"
    exit 77
  fi
  # Xvfb writes the display number it took to the descriptor once it accepts clients.
  Xvfb ${number:+":$number"} -displayfd 3 -nolisten tcp -screen 0 "$screen" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local _
  for _ in $(seq 200); do
    grep -q '^[0-9]' "$work/display" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if ! grep -q '^[0-9]' "$work/display" 2>/dev/null; then
    echo "$name: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  DISPLAY=:$(head -n1 "$work/display")
  export DISPLAY SDL_VIDEODRIVER=x11
}

stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$xvfb_work"
}
