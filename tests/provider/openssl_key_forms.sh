#!/bin/bash
# Every private-key form OpenSSL writes for ML-KEM and ML-DSA, read by
# vornprovider's decoders alone (the default provider's ML-KEM and ML-DSA
# decoders are switched off by their input_formats), with OpenSSL's default
# provider as the reference: the public key must come out byte for byte as
# OpenSSL writes it, the key must decapsulate OpenSSL's ciphertexts or sign
# (deterministically) exactly as OpenSSL does, and every malformed file
# OpenSSL refuses must be refused, with a reason wherever OpenSSL gives one.
#
# The forms are OpenSSL's output_formats values. All of them are PKCS#8; the
# "bare" ones hold the seed or the expanded key directly as the privateKey
# octets, without the inner ML-*-PrivateKey CHOICE. Each form is written by
# OpenSSL itself from one generated key, and rebuilt from the key's parts
# with `asn1parse -genconf` to check the layout the malformed files are made
# with.
#
# usage: openssl_key_forms.sh <openssl> <provider dir> [algorithm...]
# Without algorithms: ML-KEM-512/768/1024 and ML-DSA-44/65/87.
# The caller sets LD_LIBRARY_PATH for the openssl program.
# With KEEP=1 in the environment the files are kept, and their directory named.
set -u
OSSL=$1
PROVDIR=$2
shift 2
export OPENSSL_CONF=/dev/null
W=$(mktemp -d)
if [ -n "${KEEP:-}" ]; then echo "files in $W"; else trap 'rm -rf "$W"' EXIT; fi
NODEF="-provparam default:ml-kem.input_formats=none -provparam default:ml-dsa.input_formats=none"
V="-provider-path $PROVDIR -provider vornprovider -provider default $NODEF -propquery ?provider=vornprovider"
FORMS="seed-priv seed-only priv-only oqskeypair bare-seed bare-priv"

failures=0
case_ok=1
# fail <step> <detail>: one line naming the algorithm, the form and the step.
fail() {
  echo "FAIL $name $form: $1${2:+: $2}"
  case_ok=0
  failures=$((failures + 1))
}
# The reference: an openssl with the default provider alone.
ref() { "$OSSL" "$@" 2>>"$W/ref.err"; }
# vornprovider's decoders alone; the caller reads $W/err.
# shellcheck disable=SC2086
vorn() { "$OSSL" "$1" $V "${@:2}" 2>"$W/err"; }
# The first lines of the last vornprovider error output, for a failure.
errs() {
  grep -q '[^ ]' "$W/err" || { echo "no error output"; return; }
  grep -v '^ *$' "$W/err" | head -3 | tr '\n' ' '
}
# An error with a reason: the store's "unsupported" only says that no
# decoder took the file.
reason() { # <stderr file>
  grep ':error:' "$1" | grep -v 'ossl_store_handle_load_result:unsupported' | head -1 | cut -d: -f5,6,9-
}
hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }
byte() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
# setbyte <file> <offset> <value>: the file with one byte replaced, on stdout.
setbyte() {
  head -c "$2" "$1"
  # shellcheck disable=SC2059  # the byte, as an octal escape
  printf "\\$(printf %03o "$3")"
  tail -c +$(($2 + 2)) "$1"
}
# The hex bytes under the public-key heading of a text dump (OpenSSL's
# "pub:", vornprovider's "Public Key:").
pubhex() {
  local in=0 line
  while IFS= read -r line; do
    if [ $in = 0 ]; then
      case $line in "Public Key:" | "pub:") in=1 ;; esac
      continue
    fi
    [[ $line =~ ^\ +([0-9a-f]{2}:?)+$ ]] || break
    printf '%s' "${line//[ :]/}"
  done <"$1"
}

# p8 <out.der> <form> <seed file> <key file> <public key file>: a PKCS#8
# file of the given form from raw parts (DER).
p8() {
  local out=$1 f=$2 seed=$3 sk=$4 pk=$5 key
  case $f in
    seed-priv) key="OCTWRAP,SEQUENCE:both" ;;
    seed-only) key="OCTWRAP,IMPLICIT:0,FORMAT:HEX,OCTETSTRING:$(hex "$seed")" ;;
    priv-only) key="OCTWRAP,FORMAT:HEX,OCTETSTRING:$(hex "$sk")" ;;
    oqskeypair) key="OCTWRAP,FORMAT:HEX,OCTETSTRING:$(hex "$sk")$(hex "$pk")" ;;
    bare-seed) key="FORMAT:HEX,OCTETSTRING:$(hex "$seed")" ;;
    bare-priv) key="FORMAT:HEX,OCTETSTRING:$(hex "$sk")" ;;
  esac
  {
    printf 'asn1=SEQUENCE:p8\n[p8]\nversion=INTEGER:0\nalg=SEQUENCE:alg\nkey=%s\n' "$key"
    printf '[alg]\noid=OID:%s\n' "$name"
    [ "$f" = seed-priv ] &&
      printf '[both]\nseed=FORMAT:HEX,OCTETSTRING:%s\nkey=FORMAT:HEX,OCTETSTRING:%s\n' "$(hex "$seed")" "$(hex "$sk")"
  } >"$W/p8.cnf"
  "$OSSL" asn1parse -genconf "$W/p8.cnf" -noout -out "$out" >/dev/null 2>>"$W/ref.err"
}

# Sizes (bytes): public key, expanded private key, seed; and the offsets of
# the parts the malformed files alter. ML-KEM dk = s^ || ek || H(ek) || z;
# ML-DSA sk = rho || K || tr || s1 || s2 || t0.
params() {
  case $name in
    ML-KEM-512) fam=ml-kem pklen=800 sklen=1632 seedlen=64 shat=768 ;;
    ML-KEM-768) fam=ml-kem pklen=1184 sklen=2400 seedlen=64 shat=1152 ;;
    ML-KEM-1024) fam=ml-kem pklen=1568 sklen=3168 seedlen=64 shat=1536 ;;
    ML-DSA-44) fam=ml-dsa pklen=1312 sklen=2560 seedlen=32 eta=2 t0=$((2560 - 4 * 416)) ;;
    ML-DSA-65) fam=ml-dsa pklen=1952 sklen=4032 seedlen=32 eta=4 t0=$((4032 - 6 * 416)) ;;
    ML-DSA-87) fam=ml-dsa pklen=2592 sklen=4896 seedlen=32 eta=2 t0=$((4896 - 8 * 416)) ;;
    *) return 1 ;;
  esac
}

# Malformed files, as <form>:<fault>. Each is refused by OpenSSL (checked
# first: a fixture OpenSSL accepts is an error of this test), and must be
# refused here, with a reason wherever OpenSSL names one (for a key of the
# wrong size or a cut file OpenSSL only says that nothing could read it).
# An oqskeypair file with another key's public half is not among them:
# OpenSSL ignores that half and reads the key.
#  seed-of-other  the seed of another key beside this key's expanded key
#  t0 s1 tr       ML-DSA: one coefficient of t0 or s1 changed (s1 kept within
#                 its range), one byte of tr changed
#  s-q            ML-KEM: a coefficient of s^ set to 4095 (q or more)
#  s              ML-KEM: a coefficient of s^ changed within range (the key
#                 no longer decapsulates what its ek encapsulates)
#  hek            ML-KEM: H(ek) changed
#  short          the seed or the expanded key one byte short
#  cut            the file (DER) cut in half
DSA_BAD="seed-priv:seed-of-other seed-priv:t0 priv-only:t0 bare-priv:t0 oqskeypair:t0 priv-only:s1 bare-priv:s1
         priv-only:tr bare-priv:tr priv-only:short bare-priv:short seed-only:short
         bare-seed:short seed-priv:cut priv-only:cut"
KEM_BAD="seed-priv:seed-of-other seed-priv:s-q priv-only:s-q bare-priv:s-q oqskeypair:s-q priv-only:s
         bare-priv:s priv-only:hek bare-priv:hek priv-only:short bare-priv:short
         seed-only:short bare-seed:short seed-priv:cut priv-only:cut"

printf 'signed by a test\n' >"$W/msg"
printf '[req]\ndistinguished_name=dn\n[dn]\n' >"$W/req.cnf"
names=${*:-ML-KEM-512 ML-KEM-768 ML-KEM-1024 ML-DSA-44 ML-DSA-65 ML-DSA-87}

for name in $names; do
  form=setup
  params || { fail "unknown algorithm"; continue; }
  d="$W/$name"
  mkdir -p "$d"
  : >"$W/ref.err"
  # One key (and another, for the mismatched files), its public key and raw
  # parts, from OpenSSL alone.
  ref genpkey -algorithm "$name" -outform DER -out "$d/key.der" &&
    ref genpkey -algorithm "$name" -provparam "$fam.output_formats=bare-seed" -outform DER -out "$d/other.der" &&
    ref pkey -inform DER -in "$d/key.der" -pubout -out "$d/pub.pem" &&
    ref pkey -inform DER -in "$d/key.der" -pubout -outform DER -out "$d/pub.der" &&
    ref pkey -inform DER -in "$d/other.der" -pubout -outform DER -out "$d/other.pub.der" ||
    { fail "reference key" "$(head -2 "$W/ref.err")"; continue; }
  for f in $FORMS; do
    ref pkey -inform DER -in "$d/key.der" -provparam "$fam.output_formats=$f" -out "$d/$f.pem" &&
      ref pkey -in "$d/$f.pem" -provparam "$fam.output_formats=$f" -outform DER -out "$d/$f.der" ||
      fail "reference $f file"
  done
  tail -c "$seedlen" "$d/bare-seed.der" >"$d/seed"
  tail -c "$sklen" "$d/bare-priv.der" >"$d/sk"
  tail -c "$pklen" "$d/pub.der" >"$d/pk"
  tail -c "$seedlen" "$d/other.der" >"$d/other.seed"
  tail -c "$pklen" "$d/other.pub.der" >"$d/other.pk"
  pkhex=$(hex "$d/pk")

  for form in $FORMS; do
    case_ok=1
    f="$d/$form"
    p8 "$f.rebuilt" "$form" "$d/seed" "$d/sk" "$d/pk" && cmp -s "$f.rebuilt" "$f.der" ||
      fail "layout" "OpenSSL's file is not the PKCS#8 this test builds"
    # The public key, and the text of it.
    if vorn pkey -in "$f.pem" -pubout -out "$f.vpub"; then
      cmp -s "$f.vpub" "$d/pub.pem" || fail "pubout" "public key differs from OpenSSL's"
    else
      fail "pubout" "$(errs)"
    fi
    if vorn pkey -inform DER -in "$f.der" -pubout -out "$f.der.vpub"; then
      cmp -s "$f.der.vpub" "$d/pub.pem" || fail "pubout from DER" "public key differs from OpenSSL's"
    else
      fail "pubout from DER" "$(errs)"
    fi
    if vorn pkey -in "$f.pem" -text_pub -noout >"$f.text"; then
      [ "$(pubhex "$f.text")" = "$pkhex" ] || fail "text_pub" "no public key, or not OpenSSL's"
      grep -qi 'priv' "$f.text" && fail "text_pub" "names a private part"
    else
      fail "text_pub" "$(errs)"
    fi
    if [ "$fam" = ml-kem ]; then
      # OpenSSL's ciphertext to the public key, decapsulated here.
      if ref pkeyutl -encap -pubin -inkey "$d/pub.pem" -out "$f.ct" -secret "$f.ss"; then
        if vorn pkeyutl -decap -inkey "$f.pem" -in "$f.ct" -secret "$f.vss"; then
          cmp -s "$f.ss" "$f.vss" || fail "decap" "secret differs from OpenSSL's"
        else
          fail "decap" "$(errs)"
        fi
      else
        fail "reference encap"
      fi
    else
      # Deterministic signatures: the same bytes as OpenSSL's from the same file.
      if vorn pkeyutl -sign -rawin -inkey "$f.pem" -in "$W/msg" -pkeyopt deterministic:1 -out "$f.vsig"; then
        ref pkeyutl -sign -rawin -inkey "$f.pem" -in "$W/msg" -pkeyopt deterministic:1 -out "$f.sig" ||
          fail "reference sign"
        cmp -s "$f.sig" "$f.vsig" || fail "sign" "deterministic signature differs from OpenSSL's"
        ref pkeyutl -verify -rawin -pubin -inkey "$d/pub.pem" -in "$W/msg" -sigfile "$f.vsig" >/dev/null ||
          fail "sign" "OpenSSL does not verify the signature"
      else
        fail "sign" "$(errs)"
      fi
      # A certificate request: signed here, checked by OpenSSL, with OpenSSL's public key.
      if vorn req -config "$W/req.cnf" -new -key "$f.pem" -subj /CN=x -out "$f.req"; then
        ref req -in "$f.req" -verify -noout >/dev/null 2>&1 || fail "req" "OpenSSL does not verify the request"
        ref req -in "$f.req" -pubkey -noout -out "$f.req.pub" && cmp -s "$f.req.pub" "$d/pub.pem" ||
          fail "req" "request's public key differs from OpenSSL's"
      else
        fail "req" "$(errs)"
      fi
    fi
    [ $case_ok = 1 ] && echo "ok   $name $form"
  done

  bad=$KEM_BAD
  [ "$fam" = ml-dsa ] && bad=$DSA_BAD
  for c in $bad; do
    form=${c%%:*}
    fault=${c#*:}
    form="$form ($fault)"
    case_ok=1
    b="$d/bad.$c"
    seed="$d/seed" sk="$d/sk" pk="$d/pk"
    case $fault in
      seed-of-other) seed="$d/other.seed" ;;
      t0)
        setbyte "$d/sk" "$t0" $(($(byte "$d/sk" "$t0") ^ 1)) >"$b.sk"
        sk="$b.sk"
        ;;
      s1)
        # The first coefficient of s1 is the low 3 (eta 2) or 4 (eta 4)
        # bits of its first byte, eta - s, from 0 to 2 eta.
        v=$(byte "$d/sk" 128)
        if [ "$eta" = 2 ]; then
          setbyte "$d/sk" 128 $(((v & 0xf8) | ((v & 7) + 1) % 5)) >"$b.sk"
        else
          setbyte "$d/sk" 128 $(((v & 0xf0) | ((v & 15) + 1) % 9)) >"$b.sk"
        fi
        sk="$b.sk"
        ;;
      tr)
        setbyte "$d/sk" 64 $(($(byte "$d/sk" 64) ^ 1)) >"$b.sk"
        sk="$b.sk"
        ;;
      s-q | s)
        # The first coefficient of s^: the first byte and the low 4 bits of
        # the second, little-endian.
        lo=$(byte "$d/sk" 0)
        hi=$(byte "$d/sk" 1)
        if [ "$fault" = s-q ]; then
          x=4095
        else
          x=$(((lo | (hi & 15) << 8) + 1))
          [ $x -ge 3329 ] && x=0
        fi
        setbyte "$d/sk" 0 $((x & 255)) >"$b.sk0"
        setbyte "$b.sk0" 1 $(((hi & 0xf0) | x >> 8)) >"$b.sk"
        sk="$b.sk"
        ;;
      hek)
        off=$((shat + pklen))
        setbyte "$d/sk" "$off" $(($(byte "$d/sk" "$off") ^ 1)) >"$b.sk"
        sk="$b.sk"
        ;;
      short)
        head -c $((sklen - 1)) "$d/sk" >"$b.sk"
        head -c $((seedlen - 1)) "$d/seed" >"$b.seed"
        sk="$b.sk" seed="$b.seed"
        ;;
    esac
    if [ "$fault" = cut ]; then
      size=$(wc -c <"$d/${c%%:*}.der")
      head -c $((size / 2)) "$d/${c%%:*}.der" >"$b.der"
    else
      p8 "$b.der" "${c%%:*}" "$seed" "$sk" "$pk" || { fail "fixture" "cannot build"; continue; }
    fi
    cmp -s "$b.der" "$d/${c%%:*}.der" && { fail "fixture" "not altered"; continue; }
    if "$OSSL" pkey -inform DER -in "$b.der" -noout 2>"$W/bad.ref.err"; then
      fail "fixture" "OpenSSL reads it"
      continue
    fi
    if vorn pkey -inform DER -in "$b.der" -noout; then
      fail "malformed" "read, not refused"
    elif [ -n "$(reason "$W/bad.ref.err")" ] && [ -z "$(reason "$W/err")" ]; then
      fail "malformed" "refused without a reason (OpenSSL's:$(reason "$W/bad.ref.err")): $(errs)"
    else
      r=$(reason "$W/err")
      echo "ok   $name $form refused${r:+: $r}"
    fi
  done
done
echo "failures: $failures"
[ $failures -eq 0 ]
