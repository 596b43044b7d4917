# Helpers shared by the set-up scripts (sourced, not run).
# Long steps print one line when they start and one when they end, with the
# time taken; their output goes to a log file whose path and last lines are
# shown only when the step fails.

VORN_CACHE="${VORN_CACHE_DIR:-$HOME/.cache/vorn-pqc}"
VORN_LOGS="$VORN_CACHE/logs"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

say() { printf '==> %s\n' "$*"; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

elapsed() { # seconds -> "1m05s" / "42s"
  local s="$1"
  if [ "$s" -ge 60 ]; then printf '%dm%02ds' $((s / 60)) $((s % 60)); else printf '%ds' "$s"; fi
}

# step <log file> <what> <command...>: runs the command with its output in
# the log (appended, so one log can hold several steps).
step() {
  local log="$1" what="$2"; shift 2
  local start=$SECONDS rc=0
  mkdir -p "$(dirname "$log")"
  printf '==> %s ...\n' "$what"
  # Not "cmd || rc=$?", which would switch off set -e inside the command
  # (as any test of step's own status does: commands given to a step that
  # is tested must return their failures themselves).
  set +e
  ( set -e; "$@" ) >>"$log" 2>&1
  rc=$?
  set -e
  if [ "$rc" -ne 0 ]; then
    printf 'error: %s failed after %s (exit %d); last lines of %s:\n' \
      "$what" "$(elapsed $((SECONDS - start)))" "$rc" "$log" >&2
    tail -n 30 "$log" | sed 's/^/    /' >&2
    printf 'full log: %s\n' "$log" >&2
    exit "$rc"
  fi
  printf '    %s: done in %s\n' "$what" "$(elapsed $((SECONDS - start)))"
}

# The Debian mirror this machine uses: the first non-security Debian URI in
# its apt sources (build-openssl.sh, debian13.sh).
mirror_uri() {
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      if [ -f "$f" ]; then awk '/^URIs:/{for(i=2;i<=NF;i++) print $i}' "$f"; fi
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      if [ -f "$f" ]; then awk '$1=="deb"{for(i=2;i<=NF;i++) if($i ~ /^[a-z]+:\/\//){print $i; break}}' "$f"; fi
    done
  } | grep -v -e security -e nodesource -e google | grep -i debian | head -n1 || true
}
