#!/bin/bash
# Key files of every vornprovider key type with the openssl command line.
# The key types are those vornprovider registers key managements for; a type
# without encoders is reported as skipped. For each: genpkey, public key,
# DER and PEM both ways, encrypted PKCS#8 with a passphrase, the text dump,
# then encapsulate/decapsulate or sign/verify and a self-signed certificate
# across the copies. Types OpenSSL's default provider also has are exchanged
# with an openssl that loads only the default provider, both ways, in every
# private-key output format it offers.
#
# usage: key_files.sh <openssl> <provider dir> <catalogue dir> [name...]
# Without names, every row of the catalogue, in its order.
# The caller sets LD_LIBRARY_PATH for the openssl program.
set -u
OSSL=$1
PROVDIR=$2
CATALOGUE=$3
shift 3
export OPENSSL_CONF=/dev/null
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
V="-provider-path $PROVDIR -provider vornprovider -provider default"
PREFER="-propquery ?provider=vornprovider"
ONLY="$PREFER"  # the file loader is the default provider's

failures=0
fail() { echo "FAIL $name: $*"; failures=$((failures + 1)); }
o() { "$OSSL" "$@" 2>>"$W/err"; }
pubs_equal() { cmp -s "$1" "$2" || fail "public keys differ: $1 $2"; }

if [ $# -gt 0 ]; then
  names="$*"
else
  names=$(for k in mlkem hybrid_kem mldsa composite slhdsa; do
    sed -n 's/^VORN_KEYTYPE([A-Z_]*, "\([^"]*\)".*/\1/p' "$CATALOGUE/$k.def"
  done)
fi
[ -n "$names" ] || { echo "no key types"; exit 1; }
keymgmts=$("$OSSL" list -key-managers $V 2>/dev/null | grep '@ vornprovider')
encoders=$("$OSSL" list -encoders $V 2>/dev/null | grep '@ vornprovider')
decoders=$("$OSSL" list -decoders $V 2>/dev/null | grep '@ vornprovider')
printf 'signed by a test\n' >"$W/msg"
printf '[req]\ndistinguished_name=dn\n[dn]\n' >"$W/req.cnf"

for name in $names; do
  listed() { grep -q "[{ ,]$name[ ,}]\|^ *$name @" <<<"$1"; }
  if ! listed "$keymgmts"; then
    echo "SKIP $name: no key management registered"
    continue
  fi
  if ! listed "$encoders" || ! listed "$decoders"; then
    fail "key management without encoders or decoders"
    continue
  fi
  d="$W/$name"
  mkdir -p "$d"
  : >"$W/err"
  o genpkey $V $PREFER -algorithm "$name" -out "$d/key.pem" || { fail genpkey; continue; }
  # Every read below goes through vornprovider's decoders.
  o pkey $V $ONLY -in "$d/key.pem" -pubout -out "$d/pub.pem" || { fail pubout; continue; }
  o pkey $V $ONLY -in "$d/key.pem" -outform DER -out "$d/key.der" || fail "PEM to DER"
  o pkey $V $ONLY -in "$d/key.der" -inform DER -out "$d/key2.pem" || fail "DER to PEM"
  o pkey $V $ONLY -in "$d/key2.pem" -pubout -out "$d/pub2.pem" && pubs_equal "$d/pub.pem" "$d/pub2.pem"
  o pkey $V $ONLY -pubin -in "$d/pub.pem" -outform DER -out "$d/pub.der" || fail "public PEM to DER"
  o pkey $V $ONLY -pubin -inform DER -in "$d/pub.der" -out "$d/pub3.pem" && pubs_equal "$d/pub.pem" "$d/pub3.pem"
  cmp -s "$d/key.pem" "$d/key2.pem" || fail "private key changed through DER"

  # Encrypted PKCS#8: the right passphrase gives the key back, a wrong one nothing.
  o pkey $V $ONLY -in "$d/key.pem" -aes-256-cbc -passout pass:correct -out "$d/enc.pem" || fail encrypt
  grep -q 'BEGIN ENCRYPTED PRIVATE KEY' "$d/enc.pem" || fail "not encrypted"
  o pkey $V $ONLY -in "$d/enc.pem" -passin pass:correct -out "$d/dec.pem" && cmp -s "$d/dec.pem" "$d/key.pem" ||
    fail "decrypted key differs"
  o pkey $V $ONLY -in "$d/enc.pem" -passin pass:wrong -out "$d/bad.pem" && fail "wrong passphrase accepted"

  # Text: the algorithm, the public key, a line for the private key, never its bytes.
  o pkey $V $ONLY -in "$d/key.pem" -text -noout >"$d/text" || fail text
  grep -q "Algorithm: $name\$" "$d/text" || fail "text names no algorithm"
  grep -q '^Public Key:' "$d/text" || fail "text has no public key"
  grep -q '^Private Key: \[present\]' "$d/text" || fail "text has no private key line"
  o pkey $V $ONLY -pubin -in "$d/pub.pem" -text -noout | grep -q '^Private Key:' && fail "public text claims a private key"

  kind=sig
  "$OSSL" list -kem-algorithms $V 2>/dev/null | grep -q "[{ ]$name[ ,}]\|^ *$name @" && kind=kem
  if [ $kind = kem ]; then
    o pkeyutl $V $ONLY -encap -pubin -inkey "$d/pub.pem" -out "$d/ct" -secret "$d/ss1" || fail encap
    o pkeyutl $V $ONLY -decap -inkey "$d/enc.pem" -passin pass:correct -in "$d/ct" -secret "$d/ss2" || fail decap
    cmp -s "$d/ss1" "$d/ss2" || fail "secrets differ"
  else
    o pkeyutl $V $ONLY -sign -rawin -inkey "$d/key2.pem" -in "$W/msg" -out "$d/sig" || fail sign
    o pkeyutl $V $ONLY -verify -rawin -pubin -inkey "$d/pub.der" -keyform DER -in "$W/msg" -sigfile "$d/sig" \
      >/dev/null || fail verify
    o req $V $PREFER -config "$W/req.cnf" -x509 -new -key "$d/key.pem" -subj /CN=test -days 2 -out "$d/cert.pem" ||
      fail "req -x509"
    o verify $V $PREFER -CAfile "$d/cert.pem" "$d/cert.pem" >/dev/null || fail "certificate not verified"
    o x509 $V $PREFER -in "$d/cert.pem" -text -noout | grep -q "Algorithm: $name\$" || fail "x509 -text"
  fi

  # Types OpenSSL has itself: files cross to and from an openssl with only
  # the default provider.
  interop=0
  case $name in ML-KEM-* | ML-DSA-* | SLH-DSA-*) interop=1 ;; esac
  if [ $interop = 1 ]; then
    o pkey -in "$d/key.pem" -pubout -out "$d/pub.def.pem" && pubs_equal "$d/pub.pem" "$d/pub.def.pem"
    if [ $kind = kem ]; then
      o pkeyutl -encap -pubin -inkey "$d/pub.pem" -out "$d/ct.d" -secret "$d/ss.d1" || fail "default encap"
      o pkeyutl $V $ONLY -decap -inkey "$d/key.pem" -in "$d/ct.d" -secret "$d/ss.d2" && cmp -s "$d/ss.d1" "$d/ss.d2" ||
        fail "default ciphertext not decapsulated"
      o pkeyutl -decap -inkey "$d/key.der" -in "$d/ct" -secret "$d/ss.d3" && cmp -s "$d/ss1" "$d/ss.d3" ||
        fail "default decapsulation of our key file"
      fam=ml-kem
      formats="seed-priv seed-only priv-only oqskeypair bare-seed bare-priv"
    else
      o pkeyutl -sign -rawin -inkey "$d/key.der" -in "$W/msg" -out "$d/sig.d" || fail "default sign"
      o pkeyutl $V $ONLY -verify -rawin -pubin -inkey "$d/pub.pem" -in "$W/msg" -sigfile "$d/sig.d" >/dev/null ||
        fail "default signature not verified"
      fam=none
      formats=default
      case $name in ML-DSA-*)
        fam=ml-dsa
        formats="seed-priv seed-only priv-only oqskeypair bare-seed bare-priv"
        ;;
      esac
    fi
    for f in $formats; do
      pp=""
      [ "$f" != default ] && pp="-provparam $fam.output_formats=$f"
      o genpkey $pp -algorithm "$name" -out "$d/def.$f.pem" || { fail "default genpkey $f"; continue; }
      o pkey -in "$d/def.$f.pem" -pubout -out "$d/def.$f.pub" || fail "default pubout $f"
      o pkey $V $ONLY -in "$d/def.$f.pem" -pubout -out "$d/def.$f.vpub" &&
        pubs_equal "$d/def.$f.pub" "$d/def.$f.vpub" || fail "default $f file not read"
      o pkey $V $ONLY -in "$d/def.$f.pem" -text -noout | grep -q '^Private Key: \[present\]' ||
        fail "default $f file not read by vornprovider"
      if [ $kind = kem ]; then
        o pkeyutl -encap -pubin -inkey "$d/def.$f.pub" -out "$d/ct.$f" -secret "$d/ss.$f.1" &&
          o pkeyutl $V $ONLY -decap -inkey "$d/def.$f.pem" -in "$d/ct.$f" -secret "$d/ss.$f.2" &&
          cmp -s "$d/ss.$f.1" "$d/ss.$f.2" || fail "default $f key does not decapsulate here"
      else
        o pkeyutl $V $ONLY -sign -rawin -inkey "$d/def.$f.pem" -in "$W/msg" -out "$d/sig.$f" &&
          o pkeyutl -verify -rawin -pubin -inkey "$d/def.$f.pub" -in "$W/msg" -sigfile "$d/sig.$f" >/dev/null ||
          fail "default $f key does not sign here"
      fi
    done
  fi
  [ -s "$W/err" ] && [ $failures -gt 0 ] && head -5 "$W/err"
  echo "done $name"
done
echo "failures: $failures"
[ $failures -eq 0 ]
