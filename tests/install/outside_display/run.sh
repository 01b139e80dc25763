#!/usr/bin/env bash
# Builds the outside display program against an installed tree and runs it on an X server of
# its own:
#
#   run.sh BUILD_DIR C_COMPILER [more compiler flags, e.g. the build's -fsanitize=...]
#
# Installs the build into a temporary prefix, compiles outside_display.c there with pkg-config
# (GDSP_12 and kavo_platform, TurboJPEG and Xlib), starts Xvfb on a free display and runs the
# program with SDL's X11 driver. Exits 77 (skipped) when Xvfb is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
cc=$2
shift 2

if ! command -v Xvfb >/dev/null; then
  echo "outside display: Xvfb is missing, skipped"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kavo_display.XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$prefix/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
unset LD_LIBRARY_PATH
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror "$here/outside_display.c" -o "$work/outside_display" \
  $(pkg-config --cflags --libs GDSP_12 kavo_platform libturbojpeg x11) -Wl,-rpath,"$libdir" "$@"

# Xvfb writes the display number it took to the descriptor once it accepts clients.
Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  grep -q '^[0-9]' "$work/display" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q '^[0-9]' "$work/display" 2>/dev/null; then
  echo "outside display: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$(head -n1 "$work/display")
export SDL_VIDEODRIVER=x11
# fontconfig keeps its configuration parse for the life of the process (as in the test
# programs), and so does libdbus, which SDL's X11 driver opens, for its own buffers.
printf 'leak:libfontconfig.so\nleak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS=suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
(cd "$work" && timeout 60 ./outside_display)
