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

work=$(mktemp -d "${TMPDIR:-/tmp}/kavo_display.XXXXXX")
# shellcheck source=tests/support/xvfb.sh
source "$here/../../support/xvfb.sh"
start_xvfb "$work" "outside display" 800x600x24

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$prefix/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
unset LD_LIBRARY_PATH
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror "$here/outside_display.c" -o "$work/outside_display" \
  $(pkg-config --cflags --libs GDSP_12 kavo_platform libturbojpeg x11) -Wl,-rpath,"$libdir" "$@"

# fontconfig keeps its configuration parse for the life of the process (as in the test
# programs), and so does libdbus, which SDL's X11 driver opens, for its own buffers.
printf 'leak:libfontconfig.so\nleak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS=suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
(cd "$work" && timeout 60 ./outside_display)
