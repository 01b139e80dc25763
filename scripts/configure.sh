#!/usr/bin/env bash
# The one way the scripts configure a build tree, sourced by test.sh and run_demo.sh:
#
#   source scripts/configure.sh
#   configure_build normal | asan | tsan      sets build_dir and configures it
#
# Both scripts pass the same options for the same tree, so running one after the other keeps
# CMake's cache (a change of compiler would make CMake delete it) and builds only what is out of
# date. A tree already configured with these options is left to Ninja, which configures again
# by itself when a CMakeLists.txt changes.
configure_build() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local cc cxx
  local options=(-DKAVO_WERROR=ON)
  case "$1" in
    normal) build_dir=$root/build; cc=gcc; cxx=g++ ;;
    asan) build_dir=$root/build-asan; cc=clang; cxx=clang++; options+=(-DKAVO_SANITIZE=asan -DKAVO_BENCHMARKS=OFF) ;;
    tsan) build_dir=$root/build-tsan; cc=clang; cxx=clang++; options+=(-DKAVO_SANITIZE=tsan -DKAVO_BENCHMARKS=OFF) ;;
    *)
      echo "configure_build: unknown variant '$1'" >&2
      return 2
      ;;
  esac
  local args=(-S "$root" -B "$build_dir" -G Ninja "${options[@]}")
  local stamp=$build_dir/.kavo-configure-args key="$cc $cxx ${args[*]}"
  if [ -f "$build_dir/build.ninja" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then
    return 0
  fi
  # The compilers are named only when the cache holds others: a tree configured by hand with the
  # system's cc and c++ (links to gcc and g++) keeps its cache.
  if ! same_compiler "$build_dir" CMAKE_C_COMPILER "$cc" || ! same_compiler "$build_dir" CMAKE_CXX_COMPILER "$cxx"; then
    args+=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
  fi
  cmake "${args[@]}" >/dev/null
  echo "$key" >"$stamp"
}

# Whether the cache of build dir $1 has variable $2 set to compiler $3 (the same file, after
# links).
same_compiler() {
  local cache=$1/CMakeCache.txt cached wanted
  [ -f "$cache" ] || return 1
  cached=$(sed -n "s/^$2:[A-Z]*=//p" "$cache")
  wanted=$(command -v "$3") || return 1
  [ -n "$cached" ] && [ "$(realpath "$cached")" = "$(realpath "$wanted")" ]
}
