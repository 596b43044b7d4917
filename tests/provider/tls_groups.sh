#!/bin/bash
# Real TLS 1.3 handshakes over loopback with the openssl command line:
# loading vornprovider beside OpenSSL's default provider, in either order and
# on either side, must leave every group OpenSSL offers working against a
# peer that loads only the default provider.
#
# usage: tls_groups.sh <openssl> <provider dir> <group>...
# The caller sets LD_LIBRARY_PATH for the openssl program.
set -u
OSSL=$1
PROVDIR=$2
shift 2
export OPENSSL_CONF=/dev/null
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The certificate is made by the default provider alone.
"$OSSL" req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost -days 1 \
  -keyout "$WORK/key.pem" -out "$WORK/cert.pem" >/dev/null 2>&1 || { echo "cannot make a certificate"; exit 1; }

VORN_FIRST="-provider-path $PROVDIR -provider vornprovider -provider default"
DEFAULT_FIRST="-provider-path $PROVDIR -provider default -provider vornprovider"

# handshake <group> <label> <server provider options> <client provider options>
failures=0
handshake() {
  local group=$1 label=$2 srv_opts=$3 cli_opts=$4
  local srv="$WORK/srv.out" cli="$WORK/cli.out"
  rm -f "$srv" "$cli" "$WORK/stdin"
  # The server stops at the end of its input, so its input stays open (a
  # FIFO held by descriptor 3) until the handshake is over. Port 0: the
  # kernel picks a free port, which the server reports.
  mkfifo "$WORK/stdin"
  # shellcheck disable=SC2086
  "$OSSL" s_server -accept 127.0.0.1:0 -naccept 1 -tls1_3 -groups "$group" \
    -cert "$WORK/cert.pem" -key "$WORK/key.pem" $srv_opts <"$WORK/stdin" >"$srv" 2>&1 &
  local pid=$! port=""
  exec 3>"$WORK/stdin"
  for _ in $(seq 50); do
    port=$(sed -n 's/^ACCEPT 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$srv" 2>/dev/null)
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "FAIL $group $label: server did not start"; cat "$srv"
    exec 3>&-; kill "$pid" 2>/dev/null; failures=$((failures + 1)); return
  fi
  # shellcheck disable=SC2086
  echo Q | timeout 20 "$OSSL" s_client -connect "127.0.0.1:$port" -tls1_3 -groups "$group" -brief \
    $cli_opts >"$cli" 2>&1
  exec 3>&-
  timeout 20 tail --pid="$pid" -f /dev/null 2>/dev/null || kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  # Each side offers only `group`, so an established connection used it.
  if grep -q "^CONNECTION ESTABLISHED" "$cli" && grep -q "^CIPHER is" "$srv" &&
    grep -qix "Shared groups: $group" "$srv"; then
    echo "ok   $group $label"
  else
    echo "FAIL $group $label"
    sed 's/^/  client: /' "$cli" | grep -v "^  client: [-A-Za-z0-9+/=]*$" | head -8
    grep -i "error" "$srv" | sed 's/^/  server: /' | head -8
    failures=$((failures + 1))
  fi
}

for group in "$@"; do
  handshake "$group" "server vornprovider,default" "$VORN_FIRST" ""
  handshake "$group" "server default,vornprovider" "$DEFAULT_FIRST" ""
  handshake "$group" "client vornprovider,default" "" "$VORN_FIRST"
  handshake "$group" "client default,vornprovider" "" "$DEFAULT_FIRST"
done
echo "$failures failed handshakes"
[ "$failures" -eq 0 ]
