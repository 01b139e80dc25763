#!/usr/bin/env bash
# one_copy.sh PLATFORM_LIB FILE...: no FILE defines (even as a local symbol) any symbol that
# PLATFORM_LIB exports, so the platform layers have one copy in a process: the library's.
set -euo pipefail
platform=$1
shift
exports=$(nm -D --defined-only "$platform" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort -u)
if [ -z "$exports" ]; then
  echo "$platform exports nothing"
  exit 1
fi
status=0
for file in "$@"; do
  copies=$(nm --defined-only "$file" 2>/dev/null | awk '{ print $3 }' | sort -u | comm -12 - <(echo "$exports"))
  if [ -n "$copies" ]; then
    echo "$(basename "$file") has its own copy of $(echo "$copies" | wc -l) platform symbols:"
    echo "$copies" | c++filt | sed -n 1,10p
    status=1
  fi
done
[ $status -eq 0 ] && echo "$# files link the platform layers, none holds a copy ($(echo "$exports" | wc -l) symbols)"
exit $status
