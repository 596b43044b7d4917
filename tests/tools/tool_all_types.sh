#!/bin/bash
# Every key type vornprovider registers, as `vorn-pqc list` shows them,
# through the tool: genkey with the name in lower case, then sign/verify or
# encap/decap, and a changed message refused. Then the SLH-DSA progress line:
# on a terminal while signing, never in a redirected stderr.
#
# usage: tool_all_types.sh <vorn-pqc>
set -u
T=$(realpath "$1")
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
cd "$W" || exit 1
failures=0
fail() { echo "FAIL $name: $*"; failures=$((failures + 1)); }

"$T" list >list || { echo "vorn-pqc list failed"; exit 1; }
# The names of one section of the list ("key managements (40):" ...).
section() { sed -n "/^$1 (/,/^[a-zA-Z]/{/^    /p}" list | tr ',' '\n' | tr -d ' ' | grep .; }
section "key managements" >types
section "KEMs" >kems
section "signatures" >sigs
name=list
[ "$(wc -l <types)" = 40 ] || fail "$(wc -l <types) key types listed, not 40"
[ "$(cat kems sigs | sort | uniq | wc -l)" = 40 ] || fail "KEMs and signatures do not cover the 40 types"

printf 'one message\n' >msg
printf 'another message\n' >msg2
while read -r name; do
  lower=$(tr 'A-Z' 'a-z' <<<"$name")
  d="$W/$name"
  mkdir "$d"
  out=$("$T" genkey "$lower" "$d/key.pem" "$d/pub.pem" 2>&1) || { fail "genkey $lower: $out"; continue; }
  [ "$out" = "$name key pair: private key in $d/key.pem, public key in $d/pub.pem" ] || fail "genkey said: $out"
  head -1 "$d/key.pem" | grep -q -- '-----BEGIN PRIVATE KEY-----' || fail "no PKCS#8 PEM"
  head -1 "$d/pub.pem" | grep -q -- '-----BEGIN PUBLIC KEY-----' || fail "no SubjectPublicKeyInfo PEM"
  if grep -qx "$name" kems; then
    "$T" encap "$d/pub.pem" "$d/ct" "$d/ss1" >/dev/null && "$T" decap "$d/key.pem" "$d/ct" "$d/ss2" >/dev/null &&
      cmp -s "$d/ss1" "$d/ss2" || fail "encap/decap"
    [ "$(stat -c %a "$d/ss1")" = 600 ] && [ "$(stat -c %a "$d/ss2")" = 600 ] || fail "shared secret readable by others"
    "$T" encap "$d/pub.pem" "$d/ct2" "$d/ss3" >/dev/null && cmp -s "$d/ss1" "$d/ss3" && fail "two encapsulations agree"
  else
    "$T" sign "$d/key.pem" msg "$d/sig" >/dev/null && "$T" verify "$d/pub.pem" msg "$d/sig" >/dev/null ||
      fail "sign/verify"
    "$T" verify "$d/pub.pem" msg2 "$d/sig" >/dev/null && fail "verified on another message"
  fi
done <types

# The progress line of a slow SLH-DSA set: on a terminal only. `script`
# gives the tool a terminal; without it that half is skipped.
name=progress
"$T" genkey SLH-DSA-SHA2-128s s.pem s.pub >/dev/null || fail genkey
"$T" sign s.pem msg s1.sig 2>err >/dev/null || fail sign
[ -s err ] && fail "stderr not a terminal, yet: $(cat err)"
if command -v script >/dev/null; then
  script -qec "\"$T\" sign s.pem msg s2.sig" /dev/null >tty.out </dev/null || fail "sign on a terminal"
  grep -q "signing with SLH-DSA-SHA2-128s" tty.out || fail "no progress line on a terminal: $(cat tty.out)"
  "$T" verify s.pub msg s2.sig >/dev/null || fail "signature made on a terminal does not verify"
else
  echo "SKIP progress line on a terminal: no script(1)"
fi
echo "failures: $failures"
[ $failures -eq 0 ]
