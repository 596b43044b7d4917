#!/usr/bin/env bash
# The interop run: vornprovider (through the system's openssl, as a user
# configures it) against independent implementations used as black boxes.
# Runs inside the Debian 13 root of scripts/debian13.sh once our packages
# and the peers are installed (scripts/debian13.sh interop).
#
# usage: run.sh [peer...]      (default: every peer; go botan js python)
# Writes $VORN_INTEROP_OUT/results.tsv (default /tmp/vorn-interop) and
# fails when a case fails or when the results differ from the committed
# tests/interop/results.tsv, from which scripts/gen-interop.sh writes the
# peers' table of docs/interop.md.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
scripts="$(cd "$HERE/../../scripts" && pwd)"
WORK="${VORN_INTEROP_OUT:-/tmp/vorn-interop}"
RESULTS="$WORK/results.tsv"
say() { printf '==> %s\n' "$*"; }
die() { printf 'FAILED: %s\n' "$*" >&2; exit 1; }
# shellcheck source=lib.sh
. "$HERE/lib.sh"
trap kill_servers EXIT

peers=("$@")
[ "${#peers[@]}" -gt 0 ] || peers=(go botan js python)

rm -rf "$WORK" && mkdir -p "$WORK/calls" "$WORK/cases"
: >"$RESULTS"

# Our side: the system configuration with vornprovider's snippet at its
# end, as the package's documentation tells a user to do.
cat /etc/ssl/openssl.cnf >"$WORK/openssl.cnf"
echo '.include /etc/vorn-pqc/vornprovider.cnf' >>"$WORK/openssl.cnf"
export OPENSSL_CONF="$WORK/openssl.cnf"
python3 "$scripts/debian13-shim.py" /usr/include >"$WORK/shim.cpp"
# shellcheck disable=SC2046
g++ -std=c++20 -Wall -Wextra -Werror -shared -fPIC -o "$WORK/shim.so" "$WORK/shim.cpp" \
  $(pkg-config --cflags vorn-pqc) -ldl

# The counter's control: OpenSSL's default provider alone counts nothing.
counted control env OPENSSL_CONF=/etc/ssl/openssl.cnf openssl genpkey -algorithm ML-KEM-768 -out "$WORK/control.pem"
[ "$(count control kem)" -eq 0 ] || die "the call counter counts the default provider's work"

# Certificates: an ECDSA chain (for peers without ML-DSA certificates;
# made by the default provider, it only carries the handshake) and an
# ML-DSA chain per level, made and signed by vornprovider.
PKI="$WORK/pki"
mkdir -p "$PKI"
make_chain() { # <prefix> <genpkey args...>: both signatures counted
  local p="$PKI/$1" tag="$1"; shift
  openssl genpkey "$@" -out "$p-ca.key"
  counted "$tag-ca" openssl req -x509 -new -key "$p-ca.key" -subj "/CN=vorn-pqc interop CA" -days 2 \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -out "$p-ca.pem"
  openssl genpkey "$@" -out "$p-srv.key"
  counted "$tag-srv" openssl req -x509 -new -key "$p-srv.key" -CA "$p-ca.pem" -CAkey "$p-ca.key" \
    -subj /CN=localhost -days 2 -addext subjectAltName=DNS:localhost -addext keyUsage=critical,digitalSignature \
    -addext extendedKeyUsage=serverAuth -out "$p-srv.pem"
}
(export OPENSSL_CONF=/etc/ssl/openssl.cnf; make_chain ec -algorithm EC -pkeyopt ec_paramgen_curve:P-256) 2>"$WORK/pki.log"
for l in 44 65 87; do
  make_chain "mldsa$l" -algorithm "ML-DSA-$l" 2>>"$WORK/pki.log"
  on_vorn "mldsa$l-ca" mldsa-sign && on_vorn "mldsa$l-srv" mldsa-sign || die "the ML-DSA-$l chain was not signed by vornprovider"
done

# The SLH-DSA parameter sets, for the peers' loops.
export SLH_SETS="SLH-DSA-SHA2-128s SLH-DSA-SHA2-128f SLH-DSA-SHA2-192s SLH-DSA-SHA2-192f SLH-DSA-SHA2-256s SLH-DSA-SHA2-256f
  SLH-DSA-SHAKE-128s SLH-DSA-SHAKE-128f SLH-DSA-SHAKE-192s SLH-DSA-SHAKE-192f SLH-DSA-SHAKE-256s SLH-DSA-SHAKE-256f"
for p in "${peers[@]}"; do
  [ -f "$HERE/$p/cases.sh" ] || die "no peer $p (tests/interop/<peer>/cases.sh)"
  # shellcheck disable=SC1090
  . "$HERE/$p/cases.sh"
  "${p}_cases"
done

# Every case passed or showed its known limit, and the table is the
# committed one (for the peers that ran).
failed="$(awk -F'\t' '$5 == "FAILED"' "$RESULTS")"
[ -z "$failed" ] || die "cases failed:"$'\n'"$failed"
expected="$WORK/expected.tsv"
pattern="$(printf '%s|' "${peers[@]}")"
grep -E "^(${pattern%|})"$'\t' "$HERE/results.tsv" >"$expected" || true
if ! diff -u "$expected" "$RESULTS" >"$WORK/results.diff"; then
  cat "$WORK/results.diff"
  die "the results differ from tests/interop/results.tsv: a peer changed, or a case did; update it (and run scripts/gen-interop.sh docs/interop.md)"
fi
say "interop: $(wc -l <"$RESULTS") cases as expected ($(grep -c $'\tpass\t' "$RESULTS" || true) pass, $(grep -c $'\tknown-limit\t' "$RESULTS" || true) known peer limits)"
