#!/usr/bin/env bash
# Builds the system and runs its test suite.
#
#   scripts/test.sh            normal build (g++) in build/, the whole suite
#   scripts/test.sh asan       clang with AddressSanitizer + UndefinedBehaviorSanitizer, build-asan/
#   scripts/test.sh tsan       clang with ThreadSanitizer, build-tsan/
#   scripts/test.sh fuzz       clang libFuzzer targets, a fixed time each, build-fuzz/
#
# CI (.ci/run) runs the first, exactly so, and then the other three.
# Installs missing Debian packages first. As root, the tests run inside a private network
# namespace with only loopback up, so no packet can leave the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install_deps.sh
# shellcheck source=scripts/configure.sh
source "$root/scripts/configure.sh"

jobs=$(nproc)

in_private_network() {
  if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    unshare -n bash -c 'ip link set lo up && "$@"' bash "$@"
  else
    "$@"
  fi
}

run_variant() {
  local variant=$1 factor=1
  case "$variant" in
    asan) factor=4 ;;
    tsan) factor=6 ;;
  esac
  configure_build "$variant"
  echo "=== $variant build (${build_dir#"$root"/}) ==="
  cmake --build "$build_dir" -j "$jobs"
  echo "=== $variant tests ==="
  KAVO_TIME_FACTOR=$factor \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
    in_private_network bash "$root/scripts/run_ctest.sh" "$build_dir" "$jobs"
}

run_fuzz() {
  in_private_network bash "$root/scripts/fuzz.sh" "${KAVO_FUZZ_SECONDS:-60}"
}

if [ $# -gt 1 ]; then
  echo "usage: scripts/test.sh [asan | tsan | fuzz]" >&2
  exit 2
fi
case "${1:-normal}" in
  normal | asan | tsan) run_variant "${1:-normal}" ;;
  fuzz) run_fuzz ;;
  *)
    echo "usage: scripts/test.sh [asan | tsan | fuzz]" >&2
    exit 2
    ;;
esac
