#!/usr/bin/env bash
# Runs inside the Debian 13 root once the packages are installed: the
# distribution's own openssl, curl and Python on vornprovider, through the
# installed configuration snippet (and once through the installed
# openssl.cnf).
#
# Each program runs with a preload library (debian13-shim.py) counting the
# calls into libvorn-pqc's ML-KEM and ML-DSA entry points; a check passes
# only if the process that had to do the work counted them, so a run on
# OpenSSL's default provider fails. The default provider is loaded and
# active throughout (it serves AES, HKDF, X25519 and the certificate
# extensions' digests).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work=/tmp/vorn-checks
rm -rf "$work" && mkdir -p "$work/calls" && cd "$work"
ok() { printf '    ok: %s\n' "$*"; }
fail() { printf 'FAILED: %s\n' "$*" >&2; exit 1; }

# What a user does: the system configuration with our snippet at its end.
cat /etc/ssl/openssl.cnf >openssl.cnf
echo '.include /etc/vorn-pqc/vornprovider.cnf' >>openssl.cnf
export OPENSSL_CONF="$work/openssl.cnf"

python3 "$here/debian13-shim.py" /usr/include >shim.cpp
# The -dev package's pkg-config file gives the flags.
# shellcheck disable=SC2046
g++ -std=c++20 -Wall -Wextra -Werror -shared -fPIC -o shim.so shim.cpp $(pkg-config --cflags vorn-pqc) -ldl

# counted <tag> <command...>: runs the command with the counter preloaded;
# the counts of its process are left in calls/<tag>.
counted() {
  local tag="$1"; shift
  local d="$work/calls/$tag"
  rm -rf "$d" && mkdir -p "$d"
  VORN_CALLS_DIR="$d" LD_PRELOAD="$work/shim.so" "$@"
}
# count <tag> <counter>: that counter summed over the tag's processes.
count() {
  cat "$work/calls/$1"/* 2>/dev/null | awk -v k="$2" '$1==k{s+=$2} END{print s+0}'
}
need() { # need <tag> <counter> <what>
  local n; n="$(count "$1" "$2")"
  [ "$n" -gt 0 ] || fail "$3: no $2 call into libvorn-pqc (the default provider did it)"
  ok "$3 ($2 calls on vornprovider: $n)"
}

echo "==> the system's openssl lists vornprovider"
openssl version
openssl list -providers | tee providers.txt
grep -q 'vornprovider' providers.txt || fail "vornprovider is not active with the snippet"
# Asked for vornprovider's only, the KEM and signature are there.
openssl list -kem-algorithms -propquery provider=vornprovider | grep -q 'X25519MLKEM768.*vornprovider' \
  || fail "vornprovider offers no X25519MLKEM768"
openssl list -signature-algorithms -propquery provider=vornprovider | grep -q 'ML-DSA-65.*vornprovider' \
  || fail "vornprovider offers no ML-DSA-65"
ok "X25519MLKEM768 and ML-DSA-65 offered by vornprovider"

# The counter's control: without the snippet the default provider makes
# the key, and nothing is counted.
counted control env OPENSSL_CONF=/etc/ssl/openssl.cnf openssl genpkey -algorithm ML-DSA-65 -out control.key
[ "$(count control mldsa-keypair)" -eq 0 ] || fail "the counter counts the default provider's work"
ok "the default provider's ML-DSA-65 key generation counts nothing"

echo "==> openssl genpkey, req -x509, verify"
counted genpkey openssl genpkey -algorithm ML-DSA-65 -out ca.key
need genpkey mldsa-keypair "genpkey ML-DSA-65"
counted req openssl req -x509 -new -key ca.key -subj "/CN=vorn-pqc test CA" -days 2 \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -out ca.pem
need req mldsa-sign "req -x509 (self-signed CA) with an ML-DSA-65 key"
# The server's certificate, issued by that CA (verify does not check a
# trust anchor's own signature, so the chain needs a second link). Python
# checks strictly (key usage on the CA, authority key identifier).
openssl genpkey -algorithm ML-DSA-65 -out srv.key
counted issue openssl req -x509 -new -key srv.key -CA ca.pem -CAkey ca.key -subj /CN=localhost \
  -days 2 -addext subjectAltName=DNS:localhost -addext keyUsage=critical,digitalSignature \
  -addext extendedKeyUsage=serverAuth -out srv.pem
need issue mldsa-sign "req -x509 -CA (the server's certificate)"
openssl x509 -in srv.pem -noout -text | grep -q 'Signature Algorithm: ML-DSA-65' \
  || fail "the certificate is not signed with ML-DSA-65"
counted verify openssl verify -CAfile ca.pem srv.pem
need verify mldsa-verify "verify of the ML-DSA-65 chain"
# The hybrid key: the default provider has no encoder for its own keys of
# this type, so writing one out works only on ours.
counted genkem openssl genpkey -algorithm X25519MLKEM768 -out kem.key
need genkem kem "genpkey X25519MLKEM768"

echo "==> openssl s_server with X25519MLKEM768 and the ML-DSA-65 certificate"
port=44333
counted server openssl s_server -accept "$port" -naccept 3 -www -tls1_3 \
  -groups X25519MLKEM768 -cert srv.pem -key srv.key >server.log 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
# Ready once it says so (a probing connection would use up an accept).
for _ in $(seq 100); do
  grep -q '^ACCEPT' server.log && break
  sleep 0.1
done
grep -q '^ACCEPT' server.log || fail "s_server did not start: $(cat server.log)"

echo "==> curl"
curl --version | head -n1
counted curl curl -sS --fail --max-time 30 --cacert ca.pem --curves X25519MLKEM768 \
  --resolve "localhost:$port:127.0.0.1" "https://localhost:$port/" -o curl.out -w '%{http_code}\n' | tee curl.code
grep -q '^200$' curl.code || fail "curl did not get 200"
grep -q 'TLSv1.3' curl.out || fail "curl's session was not TLS 1.3"
need curl kem "curl's X25519MLKEM768 key share"
need curl mldsa-verify "curl's check of the server's ML-DSA-65 signature"

# The same through the package's whole configuration file, as the README
# shows it.
counted curl2 env OPENSSL_CONF=/etc/vorn-pqc/openssl.cnf curl -sS --fail --max-time 30 --cacert ca.pem \
  --curves X25519MLKEM768 --resolve "localhost:$port:127.0.0.1" "https://localhost:$port/" -o /dev/null
need curl2 kem "curl with OPENSSL_CONF=/etc/vorn-pqc/openssl.cnf"

echo "==> Python ssl"
python3 --version
counted python python3 - "$port" ca.pem <<'PY' | tee python.out
import socket, ssl, sys
port, ca = int(sys.argv[1]), sys.argv[2]
ctx = ssl.create_default_context(cafile=ca)
ctx.minimum_version = ssl.TLSVersion.TLSv1_3
with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
    with ctx.wrap_socket(s, server_hostname="localhost") as t:
        t.sendall(b"GET / HTTP/1.0\r\n\r\n")
        body = b""
        while chunk := t.recv(65536):
            body += chunk
        print(t.version(), t.cipher()[0], body.split(b"\r\n")[0].decode())
PY
grep -q '^TLSv1.3 .* HTTP/1.0 200' python.out || fail "Python's request failed"
need python kem "Python's X25519MLKEM768 key share"
need python mldsa-verify "Python's check of the server's ML-DSA-65 signature"

wait "$server" || true
trap - EXIT
need server kem "s_server's X25519MLKEM768 encapsulations"
need server mldsa-sign "s_server's ML-DSA-65 CertificateVerify signatures"
# s_server -www echoes the session; the group both sides settled on:
grep -q 'X25519MLKEM768' curl.out || fail "the session's group is not X25519MLKEM768"
ok "the session's group is X25519MLKEM768"
echo "==> all Debian 13 checks passed"
