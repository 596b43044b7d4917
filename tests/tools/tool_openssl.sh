#!/bin/bash
# vorn-pqc and the openssl command line with vornprovider, on the same files:
# one row per kind (pure ML-KEM, hybrid KEMs on X25519 and on an EC curve,
# ML-DSA, composites on EC and on RSA, an SLH-DSA fast set), names given in
# another case than the catalogue's. For each: the tool's key files read by
# `openssl pkey`, the tool's signatures or ciphertexts accepted by openssl
# and openssl's by the tool, keys openssl generates used by the tool,
# encrypted keys both ways, and standard input and output.
#
# usage: tool_openssl.sh <vorn-pqc> <openssl> <provider dir>
# The caller sets LD_LIBRARY_PATH for the openssl program.
set -u
T=$(realpath "$1")
OSSL=$(realpath "$2")
PROVDIR=$(realpath "$3")
export OPENSSL_CONF=/dev/null
export OPENSSL_MODULES=$PROVDIR  # the tool's module too
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
cd "$W" || exit 1
V="-provider-path $PROVDIR -provider vornprovider -provider default -propquery ?provider=vornprovider"
failures=0
fail() { echo "FAIL $given: $*"; failures=$((failures + 1)); }
o() { "$OSSL" "$@" 2>>"$W/err"; }
t() { "$T" "$@" >/dev/null 2>>"$W/err"; }
printf 'a message for every kind\n' >msg

# given name | catalogue name | kind
rows="ml-kem-768 ML-KEM-768 kem
X25519_MLKEM768 x25519_mlkem768 kem
P256_MLKEM512 p256_mlkem512 kem
x25519mlkem768 X25519MLKEM768 kem
ml-dsa-44 ML-DSA-44 sig
P256_MLDSA44 p256_mldsa44 sig
RSA2048_MLDSA44 rsa2048_mldsa44 sig
slh-dsa-shake-128f SLH-DSA-SHAKE-128f sig"

while read -r given name kind; do
  d="$W/$name"
  mkdir "$d"
  : >"$W/err"
  t genkey "$given" "$d/key.pem" "$d/pub.pem" || { fail genkey; continue; }
  [ "$(stat -c %a "$d/key.pem")" = 600 ] || fail "private key readable by others"
  # openssl reads both files as the catalogue's type, and derives our public key.
  o pkey $V -in "$d/key.pem" -text -noout | grep -q "Algorithm: $name\$" || fail "openssl pkey does not read the key"
  o pkey $V -in "$d/key.pem" -pubout -out "$d/pub.ossl" && cmp -s "$d/pub.pem" "$d/pub.ossl" ||
    fail "openssl's public key of our private key differs"
  o pkey $V -pubin -in "$d/pub.pem" -noout || fail "openssl pkey does not read the public key"
  # openssl's key, plain and encrypted; ours encrypted.
  o genpkey $V -algorithm "$name" -out "$d/okey.pem" && o pkey $V -in "$d/okey.pem" -pubout -out "$d/opub.pem" ||
    fail "openssl genpkey"
  o pkey $V -in "$d/okey.pem" -aes-256-cbc -passout pass:from-openssl -out "$d/oenc.pem" || fail "openssl encrypt"
  t genkey "$given" "$d/enc.pem" "$d/encpub.pem" --passout pass:from-tool || fail "genkey --passout"
  grep -q 'BEGIN ENCRYPTED PRIVATE KEY' "$d/enc.pem" || fail "genkey --passout wrote no encrypted key"
  o pkey $V -in "$d/enc.pem" -passin pass:from-tool -pubout -out "$d/encpub.ossl" &&
    cmp -s "$d/encpub.pem" "$d/encpub.ossl" || fail "openssl does not decrypt our key"
  o pkey $V -in "$d/enc.pem" -passin pass:wrong -noout && fail "openssl took a wrong passphrase"

  if [ "$kind" = kem ]; then
    # ours to openssl and back, and openssl's keys in the tool.
    t encap "$d/pub.pem" "$d/ct" "$d/ss1" || fail encap
    o pkeyutl $V -decap -inkey "$d/key.pem" -in "$d/ct" -secret "$d/ss2" && cmp -s "$d/ss1" "$d/ss2" ||
      fail "openssl does not decapsulate our ciphertext"
    o pkeyutl $V -encap -pubin -inkey "$d/pub.pem" -out "$d/oct" -secret "$d/oss1" || fail "openssl encap"
    t decap "$d/key.pem" "$d/oct" "$d/oss2" && cmp -s "$d/oss1" "$d/oss2" || fail "openssl's ciphertext not decapsulated"
    t encap "$d/opub.pem" "$d/ct3" "$d/ss3" && t decap "$d/oenc.pem" "$d/ct3" "$d/ss4" --passin pass:from-openssl &&
      cmp -s "$d/ss3" "$d/ss4" || fail "openssl's (encrypted) key does not decapsulate in the tool"
    t decap "$d/enc.pem" "$d/ct3" "$d/ss5" --passin pass:wrong && fail "wrong passphrase accepted"
    # Our encrypted key with the passphrase from a descriptor and from stdin.
    t encap "$d/encpub.pem" "$d/ect" "$d/ess" || fail "encap to the encrypted key's public key"
    t decap "$d/enc.pem" "$d/ect" "$d/ss9" --passin fd:3 3<<<"from-tool" && cmp -s "$d/ess" "$d/ss9" ||
      fail "--passin fd:3"
    t decap "$d/enc.pem" "$d/ect" "$d/ss10" --passin stdin <<<"from-tool" && cmp -s "$d/ess" "$d/ss10" ||
      fail "--passin stdin"
    # Standard input and output: key from stdin, secret to stdout; public
    # key from stdin, ciphertext to stdout.
    "$T" decap - "$d/ct" - <"$d/key.pem" >"$d/ss6" 2>>"$W/err" && cmp -s "$d/ss1" "$d/ss6" ||
      fail "decap from standard input to standard output"
    "$T" encap - - "$d/ss7" <"$d/pub.pem" >"$d/ct7" 2>>"$W/err" && t decap "$d/key.pem" "$d/ct7" "$d/ss8" &&
      cmp -s "$d/ss7" "$d/ss8" || fail "encap from standard input to standard output"
    t sign "$d/key.pem" msg "$d/sig" && fail "a KEM key signed"
  else
    t sign "$d/key.pem" msg "$d/sig" && t verify "$d/pub.pem" msg "$d/sig" || fail "sign/verify"
    o pkeyutl $V -verify -rawin -pubin -inkey "$d/pub.pem" -in msg -sigfile "$d/sig" >/dev/null ||
      fail "openssl does not verify our signature"
    o pkeyutl $V -sign -rawin -inkey "$d/key.pem" -in msg -out "$d/osig" && t verify "$d/pub.pem" msg "$d/osig" ||
      fail "openssl's signature not verified"
    t sign "$d/oenc.pem" msg "$d/sig2" --passin pass:from-openssl && t verify "$d/opub.pem" msg "$d/sig2" ||
      fail "openssl's (encrypted) key does not sign in the tool"
    case $name in
    *_mldsa*)  # the composite format binds no context string: refused, not dropped
      t sign "$d/key.pem" msg "$d/sigc" --context ctx && fail "a composite signed with a context string"
      [ -e "$d/sigc" ] && fail "a refused signature left a file"
      ;;
    *)
      t sign "$d/key.pem" msg "$d/sigc" --context "ctx" && t verify "$d/pub.pem" msg "$d/sigc" --context ctx ||
        fail "context round trip"
      t verify "$d/pub.pem" msg "$d/sigc" && fail "a context signature verified without it"
      ;;
    esac
    printf 'another message\n' >"$d/msg2"
    t verify "$d/pub.pem" "$d/msg2" "$d/sig" && fail "a signature verified on another message"
    # Message from stdin, signature to stdout; signature from stdin.
    "$T" sign "$d/key.pem" - - <msg >"$d/sig3" 2>>"$W/err" && t verify "$d/pub.pem" msg "$d/sig3" ||
      fail "sign from standard input to standard output"
    "$T" verify "$d/pub.pem" msg - <"$d/sig3" 2>>"$W/err" | grep -q "signature: OK" || fail "verify from standard input"
    t encap "$d/pub.pem" "$d/ct" "$d/ss" && fail "a signature key encapsulated"
  fi
  [ -s "$W/err" ] && [ $failures -gt 0 ] && head -5 "$W/err"
  echo "done $name"
done <<<"$rows"

# genkey to standard output: both PEM blocks, openssl reads the private one.
given=stdout
"$T" genkey ML-DSA-65 - - 2>/dev/null >"$W/both.pem" || fail "genkey to standard output"
[ "$(grep -c -- '-----BEGIN' "$W/both.pem")" = 2 ] || fail "genkey - - did not write two PEM blocks"
o pkey $V -in "$W/both.pem" -noout || fail "openssl does not read genkey's standard output"
echo "failures: $failures"
[ $failures -eq 0 ]
