# shellcheck shell=bash
# Go 1.24 (Debian's golang-1.24-go): crypto/tls with X25519MLKEM768 both
# ways, each also through a HelloRetryRequest (which Go's client never
# needs: a recorded limit), and crypto/mlkem (ML-KEM-768 and ML-KEM-1024;
# it has no ML-KEM-512) with key files both ways. Go 1.24's crypto/x509
# knows no ML-DSA, so its TLS runs on the ECDSA certificate.
GO_DIR="$HERE/go"
go_build() {
  # Standard library only: no module download, no toolchain switch.
  (cd "$GO_DIR" && GOCACHE="$WORK/gocache" GOTOOLCHAIN=local GOPROXY=off GOFLAGS=-mod=mod \
     go build -o "$WORK/go-peer" .)
}
GO="$WORK/go-peer"

# openssl's -trace shows a HelloRetryRequest as a first ServerHello whose
# key_share names only the group (two bytes), before the real one.
hrr_seen() {
  [ "$(grep -c 'ServerHello, Length' "$1")" -eq 2 ] || { note "no HelloRetryRequest in $1"; return 1; }
}
# Go's client against s_server; "$1" is Go's group preference.
go_client() {
  local port; port="$(free_port)"
  serve server.log ACCEPT counted srv openssl s_server -accept "127.0.0.1:$port" -naccept 1 -www -tls1_3 \
    -groups X25519MLKEM768 -cert "$PKI/ec-srv.pem" -key "$PKI/ec-srv.key" -trace
  timeout "$TMO" "$GO" tls-client "127.0.0.1:$port" "$PKI/ec-ca.pem" "$1" >reply.txt
  server_done
  grep -q '^HTTP/1.0 200' reply.txt || { note "no page: $(head -c 300 reply.txt)"; return 1; }
  grep -q 'TLSv1.3' reply.txt
  on_vorn srv kem
  if [ "$2" = hrr ] && ! hrr_seen server.log; then
    # Go 1.24 orders the groups itself and always sends its hybrid share.
    limit "Go 1.24 sends an X25519MLKEM768 key share whatever its preference order, so a server never asks it again for that group"
  fi
}
# s_client against Go's server; s_client offers "$1" and sends its first
# group's key share only.
go_server() {
  local port; port="$(free_port)"
  serve server.log listening "$GO" tls-server "$port" "$PKI/ec-srv.pem" "$PKI/ec-srv.key" X25519MLKEM768
  echo "ping from openssl" | counted cli openssl s_client -connect "127.0.0.1:$port" -servername localhost \
    -CAfile "$PKI/ec-ca.pem" -verify_return_error -tls1_3 -groups "$1" -ign_eof -trace >client.log 2>&1
  server_done
  grep -q 'go echo: ping from openssl' client.log || { note "no echo: $(tail -n 5 client.log)"; return 1; }
  on_vorn cli kem
  if [ "$2" = hrr ]; then hrr_seen client.log; fi
}

# Our key pair, Go encapsulates to our public key file, we decapsulate
# with our private key file.
go_kem_to_us() {
  counted gen openssl genpkey -algorithm "$1" -out k.pem
  openssl pkey -in k.pem -pubout -outform DER -out pub.der
  openssl pkey -in k.pem -outform DER -out priv.der
  timeout "$TMO" "$GO" mlkem-encap pub.der ct.bin ss-go.bin
  counted dec openssl pkeyutl -decap -inkey k.pem -in ct.bin -secret ss-us.bin
  cmp ss-go.bin ss-us.bin
  # And Go reads our PKCS#8 file: its decapsulation agrees.
  timeout "$TMO" "$GO" mlkem-decap priv.der ct.bin ss-go2.bin
  cmp ss-go.bin ss-go2.bin
  on_vorn gen kem && on_vorn dec kem
}
# Go's key pair in Go-written SPKI and PKCS#8 (seed) files; we encapsulate
# to Go's public key, Go decapsulates; we read Go's private key file and
# decapsulate the same ciphertext.
go_kem_from_us() {
  timeout "$TMO" "$GO" mlkem-keygen "${1#ML-KEM-}" pub.der priv.der
  counted enc openssl pkeyutl -encap -pubin -inkey pub.der -keyform DER -out ct.bin -secret ss-us.bin
  timeout "$TMO" "$GO" mlkem-decap priv.der ct.bin ss-go.bin
  cmp ss-us.bin ss-go.bin
  counted dec openssl pkeyutl -decap -inkey priv.der -keyform DER -in ct.bin -secret ss-us2.bin
  cmp ss-us.bin ss-us2.bin
  on_vorn enc kem && on_vorn dec kem
}

go_cases() {
  say "Go $(go version | awk '{print $3}')"
  go_build
  # The harness's control: with only OpenSSL's default provider the same
  # handshake works, and the case must fail for want of our calls.
  # (Not in an if: a condition would switch off set -e inside the case.)
  mkdir -p "$WORK/go-control"
  local rc
  set +e
  (set -e; cd "$WORK/go-control"; trap kill_servers EXIT; OPENSSL_CONF=/etc/ssl/openssl.cnf go_client X25519MLKEM768 plain) \
    >"$WORK/go-control.log" 2>&1
  rc=$?
  set -e
  [ "$rc" -ne 0 ] || die "a TLS case on OpenSSL's default provider passed: the proof does not hold"
  grep -q "OpenSSL's default provider did the work" "$WORK/go-control.log" ||
    die "the default-provider control failed for another reason: $(tail -n 3 "$WORK/go-control.log")"
  case_run go TLS "go client, vorn server" X25519MLKEM768 go_client X25519MLKEM768 plain
  case_run go "TLS HRR" "go client, vorn server" X25519MLKEM768 go_client X25519,X25519MLKEM768 hrr
  case_run go TLS "vorn client, go server" X25519MLKEM768 go_server X25519MLKEM768 plain
  case_run go "TLS HRR" "vorn client, go server" X25519MLKEM768 go_server X25519:X25519MLKEM768 hrr
  local l
  for l in ML-KEM-768 ML-KEM-1024; do
    case_run go "ML-KEM, key files" "go encaps, vorn decaps" "$l" go_kem_to_us "$l"
    case_run go "ML-KEM, key files" "vorn encaps, go decaps" "$l" go_kem_from_us "$l"
  done
}
