#!/usr/bin/env bash
# The API reference: Doxygen over the public headers must give no warning
# at all but "is not documented", and the undocumented public names must be
# among those listed in docs/api/undocumented.txt, so that a name added to a
# header without a comment fails here. (The list holds what the headers left
# undocumented when the check came in: struct members, error codes, and the
# functions declared through macros. Shrink it as they get comments.)
#
# usage: api_check.sh <doxygen> <Doxyfile.check> <log> <undocumented.txt>
set -euo pipefail
doxygen=$1 doxyfile=$2 log=$3 baseline=$4
rm -f "$log"
# The log named here, whatever the Doxyfile says.
{ cat "$doxyfile"; echo "WARN_LOGFILE = $log"; } | "$doxygen" - >/dev/null 2>"$log.stderr" ||
  { echo "FAIL: doxygen exited $?"; cat "$log.stderr"; exit 1; }
cat "$log.stderr" >>"$log"
[ -s "$log" ] || { echo "FAIL: Doxygen logged nothing; is WARN_IF_UNDOCUMENTED on in $doxyfile?"; exit 1; }
# "path:line: warning: text" -> "file.h: text"; continuation lines join the warning before them.
normalise() {
  awk '
    /^[^ ].*:[0-9]+: warning: / {
      if (w != "") print w
      w = $0; sub(/:[0-9]+: warning: /, ": ", w); sub(/^.*\//, "", w); next
    }
    NF { w = w " " $0 }
    END { if (w != "") print w }' "$1"
}
normalise "$log" | LC_ALL=C sort -u >"$log.all"
failures=0
if grep -v "is not documented\.$" "$log.all" >"$log.other"; then
  echo "FAIL: Doxygen warnings other than undocumented names:"
  sed 's/^/    /' "$log.other"
  failures=1
fi
grep "is not documented\.$" "$log.all" >"$log.undoc" || true
if LC_ALL=C comm -23 "$log.undoc" <(LC_ALL=C sort -u "$baseline") | grep . >"$log.new"; then
  echo "FAIL: public names without a documentation comment (not in $(basename "$baseline")):"
  sed 's/^/    /' "$log.new"
  failures=1
fi
gone=$(LC_ALL=C comm -13 "$log.undoc" <(LC_ALL=C sort -u "$baseline") | grep -c . || true)
[ "$gone" -eq 0 ] || echo "note: $gone entries of $(basename "$baseline") are documented now; remove them from the list"
[ "$failures" -eq 0 ] || exit 1
echo "API reference: no Doxygen warning, $(grep -c . "$log.undoc" || true) listed undocumented names, none new"
