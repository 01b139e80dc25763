#!/usr/bin/env bash
# board_sim's command line: --help prints the usage on stdout and exits 0; a wrong argument
# prints it on stderr and exits 2. None of these cases gets as far as binding an address.
#
#   board_sim_usage.sh BOARD_SIM
set -uo pipefail
board_sim=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kavo_board_sim_usage.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# arguments | exit code | stream that holds the usage
while IFS='|' read -r args code stream; do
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
  if [ -s "$work/$other" ]; then
    echo "board_sim $args: unexpected output on $other: $(cat "$work/$other")" >&2
    failed=1
  fi
done <<'CASES'
--help|0|stdout
-h|0|stdout
--frames 5|2|stderr
--fps fast|2|stderr
CASES
exit $failed
