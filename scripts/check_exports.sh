#!/usr/bin/env bash
# check_exports.sh LIB SCRIPT: the defined dynamic symbols of LIB (demangled) must be exactly
# the names that the linker version script SCRIPT exports: its version nodes and the names of
# their global: sections (plain C names and the quoted entries of extern "C++" blocks).
set -euo pipefail
lib=$1
script=$2

# The version script, token by token: comments dropped, quoted names kept whole.
exported_by_script() {
  awk '
    { text = text $0 "\n" }
    END {
      while ((start = index(text, "/*")) > 0) {
        rest = substr(text, start + 2)
        stop = index(rest, "*/")
        if (stop == 0) { print "unterminated comment" > "/dev/stderr"; exit 2 }
        text = substr(text, 1, start - 1) " " substr(rest, stop + 2)
      }
      depth = 0; section = ""; extern_lang = 0
      while (match(text, /^[ \t\n]*("[^"]*"|[A-Za-z0-9_.*?:+-]+|[{};:])/)) {
        tok = substr(text, RSTART, RLENGTH)
        text = substr(text, RSTART + RLENGTH)
        sub(/^[ \t\n]*/, "", tok)
        if (tok == "{") { depth++; continue }
        if (tok == "}") { depth--; if (depth == 0) section = ""; extern_lang = 0; continue }
        if (tok == ";") continue
        if (tok == "global:" || tok == "local:") { section = tok; continue }
        if (tok == "extern") { extern_lang = 1; continue }
        if (extern_lang == 1 && tok ~ /^"/) { extern_lang = 2; continue }
        if (depth == 0) { if (tok !~ /^"/) print tok; continue }  # a version node
        if (section == "local:") continue
        # Quoted names are literal; a bare name with a wildcard would be a pattern.
        if (tok !~ /^"/ && tok ~ /[*?]/) { print "pattern " tok " in global: is not checked" > "/dev/stderr"; exit 2 }
        gsub(/"/, "", tok)
        print tok
      }
      sub(/^[ \t\n]*/, "", text)
      if (text != "") { print "cannot read: " substr(text, 1, 40) > "/dev/stderr"; exit 2 }
    }' "$script"
}

expected=$(exported_by_script | sort -u)
actual=$(nm -D --defined-only --demangle "$lib" | awk '{ $1=""; $2=""; sub(/^  */, ""); print }' |
  sed 's/@@*[A-Za-z0-9_.]*$//' | grep -v '^$' | sort -u)
if [ "$actual" != "$expected" ]; then
  echo "exports of $lib differ from $script (< script, > library):"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "exports of $(basename "$lib") match $(basename "$script") ($(echo "$expected" | wc -l) symbols)"
