#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, -DKAVO_FUZZ=ON, in build-fuzz) and runs each one for a
# fixed time from its committed seed corpus. Any finding fails the run; its input is kept in
# build-fuzz/fuzz-findings/<target>/.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# Targets run side by side, on at most half the cores (KAVO_FUZZ_JOBS overrides).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
shift || true
build=$root/build-fuzz

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKAVO_FUZZ=ON -DKAVO_BENCHMARKS=OFF -DKAVO_WERROR=ON >/dev/null
cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target fuzz_all

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for exe in "$build"/fuzz/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe" | sed 's/^fuzz_//')")
  done
fi
jobs=${KAVO_FUZZ_JOBS:-$(( $(nproc) / 2 ))}
[ "$jobs" -ge 1 ] || jobs=1

# Scratch space: the working corpora and the files the readers write into their working
# directory. Memory-backed where there is such a place.
scratch_base=/dev/shm
[ -w "$scratch_base" ] || scratch_base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_base/kavo_fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
findings=$build/fuzz-findings
mkdir -p "$findings"

run_target() {
  local t=$1 dir=$scratch/$1
  mkdir -p "$dir/corpus" "$dir/cwd" "$findings/$t"
  # The seeds stay as committed: new inputs go to the scratch corpus only.
  local rc=0
  (cd "$dir/cwd" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/$t/" \
      "$dir/corpus" "$root/fuzz/corpus/$t" >"$dir/log" 2>&1) || rc=$?
  local done_line
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$dir/log" | tail -1 || true)
  if [ $rc -eq 0 ]; then
    echo "fuzz_$t: ok ${done_line}"
  else
    echo "fuzz_$t: FAILED (exit $rc), input in $findings/$t/"
    tail -n 60 "$dir/log"
  fi
  return $rc
}

echo "=== fuzz: ${#targets[@]} targets, ${seconds} s each, ${jobs} at a time ==="
failed=0
running=0
for t in "${targets[@]}"; do
  if [ -z "$(ls -A "$root/fuzz/corpus/$t" 2>/dev/null)" ]; then
    echo "fuzz_$t: no seed corpus in fuzz/corpus/$t" >&2
    failed=1
    continue
  fi
  run_target "$t" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ $failed -ne 0 ]; then
  echo "=== fuzz: FAILED ==="
  exit 1
fi
echo "=== fuzz: no finding ==="
