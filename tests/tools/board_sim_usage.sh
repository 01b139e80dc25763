#!/usr/bin/env bash
# board_sim's command line: --help prints the usage on stdout and exits 0; a wrong argument
# prints why and the usage on stderr and exits 2. None of these cases gets as far as binding an
# address.
#
#   board_sim_usage.sh BOARD_SIM
set -uo pipefail
board_sim=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kavo_board_sim_usage.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# arguments | exit code | stream that holds the usage | a line that the stream holds too
while IFS='|' read -r args code stream says; do
  # shellcheck disable=SC2086
  timeout 10 "$board_sim" $args >"$work/stdout" 2>"$work/stderr"
  rc=$?
  other=stderr
  [ "$stream" = stderr ] && other=stdout
  if [ $rc -ne "$code" ]; then
    echo "board_sim $args: exit $rc, expected $code" >&2
    failed=1
  fi
  if ! grep -q '^usage: board_sim ' "$work/$stream"; then
    echo "board_sim $args: no usage on $stream" >&2
    failed=1
  fi
  if ! grep -qF -- "$says" "$work/$stream"; then
    echo "board_sim $args: no line '$says' on $stream: $(cat "$work/$stream")" >&2
    failed=1
  fi
  if [ -s "$work/$other" ]; then
    echo "board_sim $args: unexpected output on $other: $(cat "$work/$other")" >&2
    failed=1
  fi
done <<'CASES'
--help|0|stdout|by default it runs until stopped
-h|0|stdout|by default it runs until stopped
--frames 5|2|stderr|board_sim: unknown option: '--frames'
--fps fast|2|stderr|board_sim: --fps takes a whole number from 0 to 1000: 'fast'
--fps 1001|2|stderr|board_sim: --fps takes a whole number from 0 to 1000: '1001'
--seconds 0|2|stderr|board_sim: --seconds takes a number above 0: '0'
--seconds|2|stderr|board_sim: a value must follow: '--seconds'
127.0.1.90 127.0.1.91|2|stderr|board_sim: one address only; a second one: '127.0.1.91'
CASES
exit $failed
