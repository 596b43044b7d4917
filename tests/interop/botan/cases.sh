# shellcheck shell=bash
# Botan 3 (Debian's botan and python3-botan): its TLS client and server
# (the botan command) on every group both sides have, X.509 path
# validation of our ML-DSA chains, and through the Python binding
# (botan/peer.py) ML-KEM, ML-DSA and SLH-DSA at every level, with key files
# both ways. Botan 3.7's TLS has no ML-DSA signature scheme, so its
# handshakes run on the ECDSA certificate.
BOTAN_PY=(python3 "$HERE/botan/peer.py")
botan_peer() { timeout "$TMO" "${BOTAN_PY[@]}" "$@"; }

botan_policy() { # <group>: TLS 1.3 with that key exchange group only
  printf 'allow_tls12 = false\nallow_tls13 = true\nkey_exchange_groups = %s\n' "$1" >policy.txt
}

# Botan's client against s_server. The IANA pure ML-KEM groups are the
# default provider's TLS groups, but their KEM is fetched with the
# configuration's preference, i.e. from vornprovider: the counter shows it.
botan_client() { # <botan group> <openssl group>
  local port; port="$(free_port)"
  botan_policy "$1"
  serve server.log ACCEPT counted srv openssl s_server -accept "127.0.0.1:$port" -naccept 1 -www -tls1_3 \
    -groups "$2" -cert "$PKI/ec-srv.pem" -key "$PKI/ec-srv.key"
  { printf 'GET / HTTP/1.0\r\n\r\n'; sleep 3; } | timeout "$TMO" botan tls_client localhost --port="$port" \
    --policy=policy.txt --trusted-cas="$PKI/ec-ca.pem" --skip-system-cert-store >client.log 2>&1 || true
  server_done
  grep -q 'Certificate validation status: Verified' client.log || { note "$(head -n 5 client.log)"; return 1; }
  grep -q '^HTTP/1.0 200' client.log || { note "no page: $(head -n 5 client.log)"; return 1; }
  on_vorn srv kem
}
# s_client against Botan's server.
botan_server() { # <botan group> <openssl group>
  local port; port="$(free_port)"
  botan_policy "$1"
  serve server.log 'Listening for new connections' botan tls_server "$PKI/ec-srv.pem" "$PKI/ec-srv.key" \
    --port="$port" --policy=policy.txt --max-clients=1
  # Botan's server echoes what it reads; s_client prints the echo and
  # closes a second later, at the end of its input.
  { echo "ping from openssl"; sleep 1; } | counted cli openssl s_client -connect "127.0.0.1:$port" -servername localhost \
    -CAfile "$PKI/ec-ca.pem" -verify_return_error -tls1_3 -groups "$2" >client.log 2>&1 || true
  server_done
  if [ "$2" = SecP256r1MLKEM768 ] && grep -q 'Concatenated public values have an unexpected length' server.log; then
    limit "Botan 3.7's server rejects SecP256r1MLKEM768 key shares (\"Concatenated public values have an unexpected length\")"
  fi
  grep -q "Negotiated TLS1.3 group: $2" client.log || { note "$(tail -n 5 client.log; tail -n 3 server.log)"; return 1; }
  grep -q '^ping from openssl' client.log || { note "no echo from Botan: $(tail -n 3 client.log)"; return 1; }
  on_vorn cli kem
}
# Botan's TLS has no ML-DSA signature scheme: s_server with an ML-DSA
# certificate finds none in common with Botan's client.
botan_client_mldsa() {
  local port; port="$(free_port)"
  botan_policy x25519/ML-KEM-768
  serve server.log ACCEPT counted srv openssl s_server -accept "127.0.0.1:$port" -naccept 1 -www -tls1_3 \
    -groups X25519MLKEM768 -cert "$PKI/mldsa$1-srv.pem" -key "$PKI/mldsa$1-srv.key"
  { printf 'GET / HTTP/1.0\r\n\r\n'; sleep 2; } | timeout "$TMO" botan tls_client localhost --port="$port" \
    --policy=policy.txt --trusted-cas="$PKI/mldsa$1-ca.pem" --skip-system-cert-store >client.log 2>&1 || true
  server_done
  if grep -q 'no suitable signature algorithm' server.log; then
    limit "Botan 3.7's TLS offers no ML-DSA signature scheme (s_server: no suitable signature algorithm)"
  fi
  grep -q '^HTTP/1.0 200' client.log && on_vorn srv mldsa-sign
}
# Botan's path validation of our ML-DSA chain (run.sh proves vornprovider
# signed it); the certificate with one bit of its signature flipped must
# fail it. (botan cert_verify exits 0 either way: its words tell.)
botan_chain() {
  timeout "$TMO" botan cert_verify "$PKI/mldsa$1-srv.pem" "$PKI/mldsa$1-ca.pem" >verify.txt 2>&1 ||
    { note "$(cat verify.txt)"; return 1; }
  grep -q 'Certificate passes validation checks' verify.txt || { note "$(cat verify.txt)"; return 1; }
  openssl x509 -in "$PKI/mldsa$1-srv.pem" -outform DER -out srv.der
  # The signature BIT STRING ends the certificate.
  python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[-1] ^= 1; open(sys.argv[2], "wb").write(b)' \
    srv.der bad.der
  openssl x509 -inform DER -in bad.der -out bad.pem
  timeout "$TMO" botan cert_verify bad.pem "$PKI/mldsa$1-ca.pem" >bad.txt 2>&1 || true
  if grep -q 'passes validation' bad.txt || ! grep -q -i 'signature' bad.txt; then
    note "Botan's verdict on a bad signature: $(cat bad.txt)"; return 1
  fi
}

# Botan's algorithm and parameter names for one of ours.
botan_name() {
  case $1 in
    ML-KEM-*) echo "ML-KEM $1" ;;
    ML-DSA-44) echo "ML-DSA ML-DSA-4x4" ;; ML-DSA-65) echo "ML-DSA ML-DSA-6x5" ;; ML-DSA-87) echo "ML-DSA ML-DSA-8x7" ;;
    SLH-DSA-*) echo "SLH-DSA $1" ;;
  esac
}

botan_kem_to_us() { # Botan encapsulates to our key, we decapsulate
  counted gen openssl genpkey -algorithm "$1" -out k.pem
  openssl pkey -in k.pem -pubout -out pub.pem
  botan_peer encap pub.pem ct.bin ss-b.bin
  counted dec openssl pkeyutl -decap -inkey k.pem -in ct.bin -secret ss-us.bin
  cmp ss-b.bin ss-us.bin && on_vorn dec kem
}
botan_kem_from_us() { # we encapsulate to Botan's key, Botan decapsulates
  # shellcheck disable=SC2046
  botan_peer keygen $(botan_name "$1") k.pem pub.pem
  counted enc openssl pkeyutl -encap -pubin -inkey pub.pem -out ct.bin -secret ss-us.bin
  botan_peer decap k.pem ct.bin ss-b.bin
  cmp ss-b.bin ss-us.bin && on_vorn enc kem
}
# Botan's key files read by us: the public key we find in Botan's PKCS#8
# file and in its SPKI file are Botan's public key.
botan_files_to_us() {
  # shellcheck disable=SC2046
  botan_peer keygen $(botan_name "$1") k.pem pub.pem
  openssl pkey -pubin -in pub.pem -outform DER -out pub-b.der
  openssl pkey -in k.pem -pubout -outform DER -out pub-us.der
  # (To a file: grep -q leaving early would cut openssl's output short.)
  openssl pkey -in k.pem -noout -text >text.txt
  grep -q "Algorithm: $1" text.txt
  cmp pub-b.der pub-us.der
}
# Our key files read by Botan.
botan_files_from_us() {
  openssl genpkey -algorithm "$1" -out k.pem
  openssl pkey -in k.pem -pubout -outform DER -out pub-us.der
  openssl pkey -in k.pem -pubout -out pub.pem
  botan_peer spki pub.pem spki-b.der
  cmp pub-us.der spki-b.der || { note "Botan misreads our SPKI"; return 1; }
  if ! botan_peer pub k.pem pub-b.der 2>err.txt; then
    case $1 in ML-KEM-*)
      grep -q 'Private key does not have the correct byte count' err.txt &&
        limit "Botan 3.7 refuses the standard ML-KEM PKCS#8 layout (seed and expanded key) that we write: \"Private key does not have the correct byte count\"" ;;
    esac
    note "$(tail -n 1 err.txt)"; return 1
  fi
  if ! cmp -s pub-us.der pub-b.der; then
    case $1 in ML-DSA-*)
      limit "Botan 3.7 misreads the standard ML-DSA PKCS#8 layouts without an error (it expects an older one): the key it loads is another" ;;
    esac
    note "Botan's public key from our private key differs"; return 1
  fi
}
botan_sig_to_us() { # Botan signs with its key, we verify
  # shellcheck disable=SC2046
  botan_peer keygen $(botan_name "$1") k.pem pub.pem
  echo "vorn-pqc interop message" >msg
  botan_peer sign k.pem msg sig
  counted ver openssl pkeyutl -verify -rawin -pubin -inkey pub.pem -in msg -sigfile sig
  on_vorn ver "$(counter_for "$1" verify)"
  # A wrong message fails.
  echo "another message" >msg2
  ! openssl pkeyutl -verify -rawin -pubin -inkey pub.pem -in msg2 -sigfile sig >/dev/null 2>&1
}
botan_sig_from_us() { # we sign with our key, Botan verifies
  counted gen openssl genpkey -algorithm "$1" -out k.pem
  openssl pkey -in k.pem -pubout -out pub.pem
  echo "vorn-pqc interop message" >msg
  counted sig openssl pkeyutl -sign -rawin -inkey k.pem -in msg -out sig
  on_vorn sig "$(counter_for "$1" sign)"
  botan_peer verify pub.pem msg sig
  echo "another message" >msg2
  ! botan_peer verify pub.pem msg2 sig
}

botan_cases() {
  say "Botan $(botan version)"
  local g
  for g in x25519/ML-KEM-768:X25519MLKEM768 secp256r1/ML-KEM-768:SecP256r1MLKEM768 \
           ML-KEM-512:MLKEM512 ML-KEM-768:MLKEM768 ML-KEM-1024:MLKEM1024; do
    case_run botan TLS "botan client, vorn server" "${g#*:}" botan_client "${g%%:*}" "${g#*:}"
  done
  for g in x25519/ML-KEM-768:X25519MLKEM768 secp256r1/ML-KEM-768:SecP256r1MLKEM768; do
    case_run botan TLS "vorn client, botan server" "${g#*:}" botan_server "${g%%:*}" "${g#*:}"
  done
  local l
  for l in 44 65 87; do
    case_run botan "TLS ML-DSA cert" "botan client, vorn server" "ML-DSA-$l" botan_client_mldsa "$l"
    case_run botan "X.509 chain" "vorn signs, botan verifies" "ML-DSA-$l" botan_chain "$l"
  done
  for l in ML-KEM-512 ML-KEM-768 ML-KEM-1024; do
    case_run botan ML-KEM "botan encaps, vorn decaps" "$l" botan_kem_to_us "$l"
    case_run botan ML-KEM "vorn encaps, botan decaps" "$l" botan_kem_from_us "$l"
  done
  for l in ML-KEM-512 ML-KEM-768 ML-KEM-1024 ML-DSA-44 ML-DSA-65 ML-DSA-87 $SLH_SETS; do
    case_run botan "key files" "vorn reads botan's" "$l" botan_files_to_us "$l"
    case_run botan "key files" "botan reads vorn's" "$l" botan_files_from_us "$l"
  done
  for l in ML-DSA-44 ML-DSA-65 ML-DSA-87 $SLH_SETS; do
    case_run botan signature "botan signs, vorn verifies" "$l" botan_sig_to_us "$l"
    case_run botan signature "vorn signs, botan verifies" "$l" botan_sig_from_us "$l"
  done
}
