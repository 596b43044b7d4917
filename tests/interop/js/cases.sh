# shellcheck shell=bash
# @noble/post-quantum (pure JavaScript, from the npm registry, pinned by
# js/package-lock.json) under Debian 13's nodejs: ML-KEM, ML-DSA and
# SLH-DSA at every level, signatures with a context string, and key files
# both ways (the driver, js/peer.mjs, writes and reads the DER itself:
# noble takes raw keys). debian13.sh installs js/node_modules.
JS=(node "$HERE/js/peer.mjs")
js_peer() { timeout "$TMO" "${JS[@]}" "$@"; }
CTX="vorn-pqc interop"

# noble encapsulates to our key, we decapsulate; noble decapsulates the
# same ciphertext with our PKCS#8 file (checking its expanded key against
# the seed's).
js_kem_to_us() {
  counted gen openssl genpkey -algorithm "$1" -outform DER -out k.der
  openssl pkey -inform DER -in k.der -pubout -outform DER -out pub.der
  js_peer encap pub.der ct.bin ss-js.bin
  counted dec openssl pkeyutl -decap -inkey k.der -keyform DER -in ct.bin -secret ss-us.bin
  cmp ss-js.bin ss-us.bin
  js_peer decap k.der ct.bin ss-js2.bin
  cmp ss-js.bin ss-js2.bin
  on_vorn gen kem && on_vorn dec kem
}
# We encapsulate to noble's key (its SPKI file), noble decapsulates; we
# decapsulate with noble's PKCS#8 (seed) file.
js_kem_from_us() {
  js_peer keygen "$1" pub.der k.der
  counted enc openssl pkeyutl -encap -pubin -keyform DER -inkey pub.der -out ct.bin -secret ss-us.bin
  js_peer decap k.der ct.bin ss-js.bin
  cmp ss-us.bin ss-js.bin
  counted dec openssl pkeyutl -decap -inkey k.der -keyform DER -in ct.bin -secret ss-us2.bin
  cmp ss-us.bin ss-us2.bin
  on_vorn enc kem && on_vorn dec kem
}
# noble signs with a context string, we verify (and refuse another
# context); the public key we read from noble's PKCS#8 file is noble's.
js_sig_to_us() {
  js_peer keygen "$1" pub.der k.der
  echo "vorn-pqc interop message" >msg
  js_peer sign k.der msg sig "$CTX"
  counted ver openssl pkeyutl -verify -rawin -pubin -keyform DER -inkey pub.der -in msg -sigfile sig \
    -pkeyopt "context-string:$CTX"
  on_vorn ver "$(counter_for "$1" verify)"
  ! openssl pkeyutl -verify -rawin -pubin -keyform DER -inkey pub.der -in msg -sigfile sig \
    -pkeyopt "context-string:another" >/dev/null 2>&1
  openssl pkey -inform DER -in k.der -pubout -outform DER -out pub-us.der
  cmp pub.der pub-us.der
}
# We sign with a context string, noble verifies (and refuses another
# context); the public key noble makes from our PKCS#8 file is ours.
js_sig_from_us() {
  counted gen openssl genpkey -algorithm "$1" -outform DER -out k.der
  openssl pkey -inform DER -in k.der -pubout -outform DER -out pub.der
  echo "vorn-pqc interop message" >msg
  counted sig openssl pkeyutl -sign -rawin -keyform DER -inkey k.der -in msg -out sig -pkeyopt "context-string:$CTX"
  on_vorn sig "$(counter_for "$1" sign)"
  js_peer verify pub.der msg sig "$CTX"
  ! js_peer verify pub.der msg sig another
  js_peer pub k.der pub-js.der
  cmp pub.der pub-js.der
}

js_cases() {
  say "noble post-quantum $(node -p 'require("'"$HERE"'/js/node_modules/@noble/post-quantum/package.json").version') on node $(node --version)"
  local l
  for l in ML-KEM-512 ML-KEM-768 ML-KEM-1024; do
    case_run js "ML-KEM, key files" "js encaps, vorn decaps" "$l" js_kem_to_us "$l"
    case_run js "ML-KEM, key files" "vorn encaps, js decaps" "$l" js_kem_from_us "$l"
  done
  for l in ML-DSA-44 ML-DSA-65 ML-DSA-87 $SLH_SETS; do
    case_run js "signature with context, key files" "js signs, vorn verifies" "$l" js_sig_to_us "$l"
    case_run js "signature with context, key files" "vorn signs, js verifies" "$l" js_sig_from_us "$l"
  done
}
