#!/usr/bin/env bash
# check_exports.sh LIB LIST: the defined dynamic symbols of LIB (demangled) must equal LIST.
set -euo pipefail
lib=$1
list=$2
actual=$(nm -D --defined-only --demangle "$lib" | awk '{ $1=""; $2=""; sub(/^  */, ""); print }' |
  sed 's/@@*[A-Za-z0-9_.]*$//' | grep -v '^$' | sort -u)
expected=$(sed 's/#.*//; s/[[:space:]]*$//' "$list" | grep -v '^$' | sort -u)
if [ "$actual" != "$expected" ]; then
  echo "exports of $lib differ from $list:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "exports of $(basename "$lib") match ($(echo "$expected" | wc -l) symbols)"
