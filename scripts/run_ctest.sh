#!/usr/bin/env bash
# Runs one build's tests (called inside the private network namespace).
# Tests that need an X server get a private Xvfb on display :77.
set -euo pipefail
dir=$1
jobs=$2
xvfb_pid=
if command -v Xvfb >/dev/null 2>&1; then
  Xvfb :77 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export KAVO_XVFB_DISPLAY=:77
fi
trap '[ -n "$xvfb_pid" ] && kill $xvfb_pid 2>/dev/null || true' EXIT
ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 120
