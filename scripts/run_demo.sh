#!/usr/bin/env bash
# Runs the console against the stand-in board on this machine.
#
#   scripts/run_demo.sh
#
# Installs the missing Debian packages, builds KAVO3_QMX and board_sim into build/, starts the
# board on 127.0.0.1 and the console in run/ (with a config.csv that points it at 127.0.0.1 and
# sets up meters, link rules and two banks). With a display the console runs until its window is
# closed (or Esc). Without one it runs under Xvfb for KAVO_DEMO_SECONDS (8) seconds, saves a
# screenshot of its window to run/console.png, and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install_deps.sh
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target KAVO3_QMX board_sim

mkdir -p run
cat > run/config.csv <<'CSV'
// The demo: the stand-in board on this machine.
$IP,127.0.0.1
$BATT,100,150
// Stick ranges and dead zones (in per cent of half the travel).
#LX,0,255,8
#LY,0,255,8
#RX,0,255,8
#RY,0,255,8
// The right stick in two banks: bank 0 drives PWM3 and PWM4, bank 1 PWM5 and PWM6.
%RX,2
%RY,2
// Start steps through the banks.
#MODE,0,1
ST,MODE,1,0,C
LX,PWM1,1,127,D
LY,PWM2,1,127,D
RX[0],PWM3,1,127,D
RY[0],PWM4,1,127,D
RX[1],PWM5,1,127,D
RY[1],PWM6,1,127,D
// Buttons: DO1 while held, DO2 toggles, PWM7 climbs while held and ramps back when released.
RU,DO1,1,0,R
RR,DO2,1,0,C
RD,PWM7,5,127,F
// Hat up and down step the camera, L1 switches between QVGA and VGA.
LU,VSEL,1,0,C
LD,VSEL,-1,0,C
L1,VGA,1,0,C
// Meters: analog inputs as bars (thresholds in 0.01 V), pulse counters as digits.
@AI01,AI1,20,200,150,60,100,400
@AI02,AI2,20,290,150,60,50,450
@AI03,AI3,860,200,150,60,100,400
@AI04,AI4,860,290,150,60,150,350
@PI01,CNT1,20,400,150,60,10,100
@PI02,CNT2,860,400,150,60,10,100
CSV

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
