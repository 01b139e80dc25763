#!/usr/bin/env bash
# Runs test programs with SDL's x11 driver on an X server of their own:
#
#   run_on_xvfb.sh PROGRAM...
#
# Starts Xvfb on a free display (display :N when KAVO_XVFB_DISPLAY=N, for a machine that other
# runs share), runs each program once with all its tests (each within a time limit), and stops
# the server. Exits 77 (skipped) when Xvfb is missing, 1 when a program failed.
set -euo pipefail

# shellcheck source=tests/support/xvfb.sh
source "$(dirname "$0")/xvfb.sh"
start_xvfb "$(mktemp -d "${TMPDIR:-/tmp}/kavo_xvfb.XXXXXX")" "x11 run" 1280x1024x24 "${KAVO_XVFB_DISPLAY:-}"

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
