#!/usr/bin/env bash
# Writes the key-file seeds of two fuzz targets with the openssl command line:
#  - corpus/key_decoder: every vornprovider key type in every form it writes
#    (private, public and encrypted PKCS#8, each DER and PEM), one file per
#    type and form, behind the byte that makes the target read it as such
#    (row * 2, plus 1 for PEM); encrypted with the target's passphrase
#    "pass" and one PBKDF2 iteration, so that a run does not spend itself on
#    key derivation;
#  - corpus/mldsa_private_der and _pem: ML-DSA-87 in every private-key
#    form OpenSSL writes, and version-1 keys with the [1] public key.
# The keys are fresh on each run; the seeds only need to be valid files.
#
# usage: fuzz/make_key_corpus.sh <openssl> <dir of vornprovider.so>
# (the caller sets LD_LIBRARY_PATH for that openssl). Needs xxd.
set -euo pipefail
OSSL=$1
PROVDIR=$2
here="$(cd "$(dirname "$0")" && pwd)"
export OPENSSL_CONF=/dev/null
V="-provider-path $PROVDIR -provider vornprovider -provider default -propquery ?provider=vornprovider"
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT

# ---- key_decoder ----
out="$here/corpus/key_decoder"
rm -f "$out"/*
mkdir -p "$out"
row=0
for kind in mlkem hybrid_kem mldsa composite slhdsa; do  # catalogue.def order
  for name in $(sed -n 's/^VORN_KEYTYPE([A-Z_]*, "\([^"]*\)".*/\1/p' "$here/../provider/core/catalogue/$kind.def"); do
    "$OSSL" genpkey $V -algorithm "$name" -out "$W/priv.pem"
    "$OSSL" pkey $V -in "$W/priv.pem" -outform DER -out "$W/priv.der"
    "$OSSL" pkey $V -in "$W/priv.pem" -pubout -out "$W/pub.pem"
    "$OSSL" pkey $V -in "$W/priv.pem" -pubout -outform DER -out "$W/pub.der"
    for form in PEM DER; do
      "$OSSL" pkcs8 $V -topk8 -in "$W/priv.pem" -v2 aes-256-cbc -iter 1 -passout pass:pass -outform $form \
        -out "$W/enc.$(tr A-Z a-z <<<$form)"
    done
    for part in priv pub enc; do
      for form in der pem; do
        b=$((row * 2))
        [ $form = pem ] && b=$((b + 1))
        { printf "\\x$(printf %02x $b)"; cat "$W/$part.$form"; } >"$out/${name}_${part}_${form}"
      done
    done
    row=$((row + 1))
  done
done
echo "key_decoder: $row types, $(ls "$out" | wc -l) files"

# ---- ML-DSA-87 private-key forms ----
hex() { xxd -p "$1" | tr -d '\n'; }
der_len() {  # the DER length octets of n
  if [ "$1" -lt 128 ]; then printf '%02x' "$1"
  elif [ "$1" -lt 256 ]; then printf '81%02x' "$1"
  else printf '82%04x' "$1"; fi
}
pem_of() {  # DER file -> PEM private key text
  echo "-----BEGIN PRIVATE KEY-----"
  base64 -w 64 "$1"
  echo "-----END PRIVATE KEY-----"
}
"$OSSL" genpkey -algorithm ML-DSA-87 -out "$W/87.pem"
"$OSSL" pkey -in "$W/87.pem" -pubout -outform DER -out "$W/87.pub"
pk=$(hex "$W/87.pub" | tail -c $((2592 * 2)))
for f in seed-priv seed-only priv-only oqskeypair bare-seed bare-priv; do
  "$OSSL" pkey -provparam ml-dsa.output_formats=$f -in "$W/87.pem" -outform DER -out "$W/87.$f"
done
# Version 1 with the [1] public key beside the private key of three forms.
for f in priv-only seed-priv oqskeypair; do
  body=$(hex "$W/87.$f")
  body=${body#3082????}  # drop the outer SEQUENCE header (always 4 octets here)
  body=020101${body#020100}
  pub=81$(der_len 2593)00$pk
  content=$body$pub
  printf '%s' "30$(der_len $((${#content} / 2)))$content" | xxd -r -p >"$W/87.v1-$f"
done
for f in seed-priv seed-only priv-only oqskeypair bare-seed bare-priv v1-priv-only v1-seed-priv v1-oqskeypair; do
  cp "$W/87.$f" "$here/corpus/mldsa_private_der/ML-DSA-87-$f"
  pem_of "$W/87.$f" >"$here/corpus/mldsa_private_pem/ML-DSA-87-$f"
done
echo "mldsa_private_der/_pem: ML-DSA-87 in 9 forms"
