#!/usr/bin/env bash
# The README's copy of `vorn-pqc list` against the real thing: every section
# the README shows (key managements, KEMs, ..., TLS signature algorithms)
# must have the tool's count and exactly the tool's names (and code points),
# and every section the tool prints must be in the README. The counts the
# README's prose gives for the provider are checked against the same output.
#
# usage: readme_list.sh <vorn-pqc> <provider dir> <README.md>
set -euo pipefail
tool=$1 provdir=$2 readme=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" list --provider-dir "$provdir" >"$work/tool.txt" || { echo "FAIL: vorn-pqc list exited $?"; exit 1; }
# The console block that follows "$ vorn-pqc list" in the README.
awk '/^\$ vorn-pqc list$/ { on = 1; next } on && /^```/ { exit } on' "$readme" >"$work/readme.txt"
[ -s "$work/readme.txt" ] || { echo "FAIL: no \"\$ vorn-pqc list\" console block in $readme"; exit 1; }

# One line per section: "<title>|<count>|<sorted items>", the items being the
# names (with code points) and the indented "key: value" lines.
sections() {
  awk '
    /^[A-Za-z].*\([0-9]+[,)].*:$/ {
      title = $0; sub(/ \(.*/, "", title)
      count = $0; sub(/^[^(]*\(/, "", count); sub(/[^0-9].*/, "", count)
      print title "|" count "|"
      next
    }
    /^[A-Za-z]/ { title = ""; next }      # the provider line
    title == "" { next }
    /^  [a-z]+: / { line = $0; sub(/^ */, "", line); print title "|" count "|" line; next }
    /^ +[^ ]/ {
      line = $0; sub(/^ */, "", line); sub(/,$/, "", line)
      n = split(line, p, /, /)
      for (i = 1; i <= n; i++) print title "|" count "|" p[i]
    }' "$1" | LC_ALL=C sort -t'|' -k1,1 -k3,3 -u |
    awk -F'|' '
      $1 != t { if (t != "") print t "|" c "|" out; t = $1; c = $2; out = "" }
      $3 != "" { out = out (out == "" ? "" : ", ") $3 }
      END { if (t != "") print t "|" c "|" out }'
}
sections "$work/tool.txt" >"$work/tool.sec"
sections "$work/readme.txt" >"$work/readme.sec"
[ -s "$work/tool.sec" ] || { echo "FAIL: cannot read the sections of vorn-pqc list"; cat "$work/tool.txt"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
while IFS='|' read -r title count items; do
  mine=$(awk -F'|' -v t="$title" '$1 == t' "$work/readme.sec")
  if [ -z "$mine" ]; then
    fail "the README's list has no \"$title\" section (the tool lists $count)"
    continue
  fi
  IFS='|' read -r _ rcount ritems <<<"$mine"
  [ "$rcount" = "$count" ] || fail "$title: the README says $rcount, the tool $count"
  if [ "$ritems" != "$items" ]; then
    fail "$title: the README's names differ from the tool's"
    diff <(tr ',' '\n' <<<"$ritems" | sed 's/^ *//') <(tr ',' '\n' <<<"$items" | sed 's/^ *//') | sed 's/^/    /' || true
  fi
done <"$work/tool.sec"
while IFS='|' read -r title _ _; do
  awk -F'|' -v t="$title" '$1 == t { f = 1 } END { exit !f }' "$work/tool.sec" ||
    fail "the README lists \"$title\", which the tool does not print"
done <"$work/readme.sec"

# The prose, outside code blocks: "<N> key managements", "<N> TLS groups",
# ... wherever the README states how many of a thing the provider offers.
count_of() { awk -F'|' -v t="$1" '$1 == t { print $2 }' "$work/tool.sec"; }
check_prose() {
  local phrase=$1 title=$2 want got
  want=$(count_of "$title")
  while read -r got; do
    [ "$got" = "$want" ] || fail "the README speaks of $got $phrase; the tool lists $want"
  done < <(awk '/^```/ { code = !code; next } !code' "$readme" | tr '\n' ' ' | tr -s ' ' |
    grep -o "[0-9][0-9]* $phrase" | sed 's/ .*//')
}
check_prose "key managements" "key managements"
check_prose "key types" "key managements"
check_prose "TLS groups" "TLS groups"
check_prose "groups and" "TLS groups"
check_prose "signature algorithms" "TLS signature algorithms"
check_prose "KEMs" "KEMs"
check_prose "signatures" "signatures"

if [ "$failures" -gt 0 ]; then
  echo "$failures disagreement(s) between $readme and vorn-pqc list"
  exit 1
fi
echo "README agrees with vorn-pqc list ($(wc -l <"$work/tool.sec") sections)"
