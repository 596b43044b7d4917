# shellcheck shell=bash
# Helpers of the interop run (sourced by run.sh and the peers' cases.sh).
#
# Every case runs one exchange with a peer and returns 0 when it worked on
# vornprovider, or $LIMIT when the peer showed the limit the case names
# (and nothing else went wrong); anything else is a failure. A case whose
# outcome differs from the committed results table fails the run, so a peer
# that lifts a limit is noticed as surely as one that breaks.
LIMIT=3
CASE_NO=0
TMO=30  # seconds any client, server or peer program may take

# counted <tag> <command...>: runs the command (bounded by the timeout)
# with the call counter preloaded (debian13-shim.py); the counts of its
# processes land in calls/<tag>, which starts empty.
counted() {
  local tag="$1"; shift
  counter_dir "$tag"
  env VORN_CALLS_DIR="$WORK/calls/$tag" LD_PRELOAD="$WORK/shim.so" timeout "$TMO" "$@"
}
counter_dir() { rm -rf "$WORK/calls/$1" && mkdir -p "$WORK/calls/$1"; }
# count <tag> <counter>: that counter summed over the tag's processes.
count() {
  cat "$WORK/calls/$1"/* 2>/dev/null | awk -v k="$2" '$1==k{s+=$2} END{print s+0}'
}
# on_vorn <tag> <counter...>: every named counter is above zero, i.e. the
# work was done by libvorn-pqc (through vornprovider), not by OpenSSL's
# default provider.
on_vorn() {
  local tag="$1" c; shift
  for c in "$@"; do
    if [ "$(count "$tag" "$c")" -eq 0 ]; then
      note "no $c call into libvorn-pqc in '$tag': OpenSSL's default provider did the work"
      return 1
    fi
  done
}
# counter_for <type> <sign|verify>: the counter that proves our side of an
# operation on that type.
counter_for() {
  case $1 in ML-KEM-*) echo kem ;; ML-DSA-*) echo "mldsa-$2" ;; SLH-DSA-*) echo slhdsa ;; esac
}
note() { printf '      %s\n' "$*" >&2; }

# A loopback port nobody listens on now (the kernel picks it); servers that
# lose it to a race fail to start and the case says so.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Background servers, all killed when the run ends or a case is done.
SERVERS=()
kill_servers() {
  local p
  for p in "${SERVERS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${SERVERS[@]}"; do wait "$p" 2>/dev/null || true; done
  SERVERS=()
}
# serve <log> <ready pattern> [counted <tag>] <command...>: starts a server
# (bounded by the timeout, counted if asked), waits until its log shows the
# pattern; its pid is in $SERVER.
serve() {
  local log="$1" ready="$2"; shift 2
  : >"$log"
  if [ "$1" = counted ]; then
    counter_dir "$2"
    env VORN_CALLS_DIR="$WORK/calls/$2" LD_PRELOAD="$WORK/shim.so" timeout "$TMO" "${@:3}" >"$log" 2>&1 &
  else
    timeout "$TMO" "$@" >"$log" 2>&1 &
  fi
  SERVER=$!
  SERVERS+=("$SERVER")
  for _ in $(seq 100); do
    grep -q -- "$ready" "$log" && return 0
    kill -0 "$SERVER" 2>/dev/null || break
    sleep 0.1
  done
  note "server did not start: $(tail -n 5 "$log")"
  return 1
}
# server_done: waits for the last server to exit (they serve one client).
server_done() {
  wait "$SERVER" 2>/dev/null || true
}

# case_run <peer> <capability> <direction> <level> <function> [args...]:
# runs the case, and writes its row to the results file: pass, or
# known-limit with the limit's text the function left in $LIMIT_TEXT.
case_run() {
  local peer="$1" cap="$2" dir="$3" level="$4" rc; shift 4
  CASE_NO=$((CASE_NO + 1))
  local d="$WORK/cases/$CASE_NO"
  LIMIT_TEXT=""
  mkdir -p "$d"
  set +e
  ( set -e; trap kill_servers EXIT; cd "$d"; "$@" ) >"$d/case.log" 2>&1
  rc=$?
  set -e
  if [ -f "$WORK/limit" ]; then LIMIT_TEXT="$(cat "$WORK/limit")"; rm -f "$WORK/limit"; fi
  local result
  case $rc in
    0) result=pass ;;
    "$LIMIT") result=known-limit ;;
    *) result=FAILED ;;
  esac
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$peer" "$cap" "$dir" "$level" "$result" "$LIMIT_TEXT" >>"$RESULTS"
  printf '  %-11s %-6s %-33s %-26s %-19s %s\n' "$result" "$peer" "$cap" "$dir" "$level" "$LIMIT_TEXT"
  if [ "$result" = FAILED ] || [ -n "${VORN_INTEROP_VERBOSE:-}" ]; then sed 's/^/      /' "$d/case.log"; fi
  return 0
}
# limit <text>: the case saw the peer's known limit (returns $LIMIT).
limit() {
  printf '%s' "$*" >"$WORK/limit"
  return "$LIMIT"
}
