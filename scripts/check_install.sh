#!/usr/bin/env bash
# Checks a build's installed tree as a user of the libraries sees it:
#
#   scripts/check_install.sh [build dir, default build]
#
# Installs the build into a temporary prefix and checks the layout, the SONAMEs and RUNPATHs,
# compiles every public header on its own (C++17; the C interfaces also as C11; -Wpedantic),
# and builds and runs two outside programs against the prefix: a C program with pkg-config and
# a C++ program with find_package(KAVO3). Neither makes a network call.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/kavo_install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failed=0
fail() {
  echo "install check: $*" >&2
  failed=1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
libdir=$prefix/$(cached CMAKE_INSTALL_LIBDIR)
bindir=$prefix/$(cached CMAKE_INSTALL_BINDIR)
incdir=$prefix/$(cached CMAKE_INSTALL_INCLUDEDIR)/KAVO3
# The libraries are whatever the build installed a pkg-config file for; the eight public ones
# must be among them.
mapfile -t libraries < <(cd "$libdir/pkgconfig" && ls -- *.pc | sed 's/\.pc$//')
for lib in DGRM_13 SERL_10 VLNK3c VLNK3 XBUSI2C XBUSCAN GDSP_12 JPAD_11; do
  [ -f "$libdir/pkgconfig/$lib.pc" ] || fail "no pkg-config file for $lib"
done

# Layout: programs, versioned libraries with their links, headers, package files.
for program in KAVO3_QMX board_sim; do
  [ -x "$bindir/$program" ] || fail "$bindir/$program missing"
done
for lib in "${libraries[@]}"; do
  real=$libdir/lib$lib.so.1.0.0
  [ -f "$real" ] && [ ! -L "$real" ] || fail "lib$lib.so.1.0.0 missing"
  [ "$(readlink "$libdir/lib$lib.so.1")" = "lib$lib.so.1.0.0" ] || fail "lib$lib.so.1 is no link to lib$lib.so.1.0.0"
  [ "$(readlink "$libdir/lib$lib.so")" = "lib$lib.so.1" ] || fail "lib$lib.so is no link to lib$lib.so.1"
  soname=$(readelf -d "$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.1" ] || fail "lib$lib.so.1.0.0 has SONAME '$soname'"
done
for f in KAVO3Config.cmake KAVO3ConfigVersion.cmake KAVO3Targets.cmake; do
  [ -f "$libdir/cmake/KAVO3/$f" ] || fail "lib/cmake/KAVO3/$f missing"
done

# Every installed ELF file finds our libraries relative to itself, never in the build tree, and
# records only versioned names of them.
to_libdir=$(realpath -m --relative-to="$bindir" "$libdir")
for elf in "$bindir"/* "$libdir"/lib*.so.1.0.0; do
  dyn=$(readelf -d "$elf")
  runpath=$(echo "$dyn" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  case "$elf" in
    "$bindir"/*) want="\$ORIGIN/$to_libdir" ;;
    *) want='$ORIGIN' ;;
  esac
  [ "$runpath" = "$want" ] || fail "$(basename "$elf") has RUNPATH '$runpath', expected '$want'"
  if echo "$dyn" | grep -q "$build"; then fail "$(basename "$elf") refers to the build tree"; fi
  for lib in "${libraries[@]}"; do
    if echo "$dyn" | grep -q "(NEEDED).*\[lib$lib\.so\]"; then
      fail "$(basename "$elf") needs the unversioned lib$lib.so"
    fi
  done
done

# Every public header compiles on its own from the installed folder.
for header in "$incdir"/*.h; do
  name=$(basename "$header")
  echo "#include \"$name\"" | c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$incdir" -x c++ - ||
    fail "$name does not compile on its own as C++17"
done
for name in VLNK3.h XBUSI2C.h XBUSCAN.h JPAD_11.h GDSP_12.h kavo_platform.h; do
  echo "#include \"$name\"" | cc -std=c11 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$incdir" -x c - ||
    fail "$name does not compile on its own as C11"
done

# The outside programs. Only the prefix provides our libraries: no LD_LIBRARY_PATH, and the
# libraries they need must resolve under the prefix.
unset LD_LIBRARY_PATH
export PKG_CONFIG_PATH=$libdir/pkgconfig
for lib in "${libraries[@]}"; do
  pkg-config --exists "$lib" || fail "pkg-config cannot read $lib.pc"
done
check_resolved() {
  local program=$1 line
  while read -r line; do
    case "$line" in
      *"=> $libdir/"*) ;;
      *) fail "$(basename "$program"): $line" ;;
    esac
  done < <(ldd "$program" | grep -E "lib($(IFS='|'; echo "${libraries[*]}"))\.so")
}

c_modules=(VLNK3 XBUSI2C XBUSCAN JPAD_11 GDSP_12)
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Wpedantic -Werror "$root/tests/install/outside_c/outside.c" -o "$work/outside_c" \
  $(pkg-config --cflags --libs "${c_modules[@]}") -Wl,-rpath,"$(pkg-config --variable=libdir VLNK3)"
check_resolved "$work/outside_c"
(cd "$work" && ./outside_c) || fail "outside_c failed"

cmake -S "$root/tests/install/outside_cpp" -B "$work/outside_cpp" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/outside_cpp" >/dev/null
check_resolved "$work/outside_cpp/outside_cpp"
(cd "$work" && ./outside_cpp/outside_cpp) || fail "outside_cpp failed"

if [ $failed -ne 0 ]; then
  echo "install check: FAILED" >&2
  exit 1
fi
echo "install check: ${#libraries[@]} libraries, headers, pkg-config, CMake package and both outside programs fine"
