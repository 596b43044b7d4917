#!/usr/bin/env bash
# Installs dependencies, builds the library and the tool, and runs the demo.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
say() { printf '==> %s\n' "$*"; }

"$root/scripts/install-deps.sh"
dir="$root/build/release"
say "building"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "$(nproc)"
tool="$dir/tools/vorn-pqc"

say "vorn-pqc info"
"$tool" info

ossl="${VORN_CACHE_DIR:-$HOME/.cache/vorn-pqc}/openssl-3.5/$(uname -m)"
openssl_cli() { LD_LIBRARY_PATH="$ossl/lib" "$ossl/bin/openssl" "$@"; }

say "vornprovider in the openssl command line"
openssl_cli list -providers -provider-path "$dir/provider" -provider vornprovider
openssl_cli list -kem-algorithms -provider-path "$dir/provider" -provider vornprovider

say "ML-KEM-768 key on vornprovider, encapsulated to by OpenSSL's default provider"
"$tool" provider-demo "$dir/provider"

say "keys in PEM files: ML-DSA-65, SLH-DSA-SHAKE-128f, ML-KEM-768"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(
  cd "$work"
  "$tool" genkey ML-DSA-65 dsa.key dsa.pub
  echo "hello, post-quantum world" > msg.txt
  "$tool" sign dsa.key msg.txt msg.sig
  "$tool" verify dsa.pub msg.txt msg.sig
  "$tool" genkey SLH-DSA-SHAKE-128f slh.key slh.pub
  "$tool" sign slh.key msg.txt slh.sig --context demo
  "$tool" verify slh.pub msg.txt slh.sig --context demo
  "$tool" genkey ML-KEM-768 kem.key kem.pub
  "$tool" encap kem.pub ct.bin ss-sender.bin
  "$tool" decap kem.key ct.bin ss-receiver.bin
  cmp ss-sender.bin ss-receiver.bin && echo "shared secrets match"
  say "OpenSSL 3.5 reads the same files"
  openssl_cli pkey -in dsa.pub -pubin -noout -text | head -2
  openssl_cli pkeyutl -verify -rawin -pubin -inkey dsa.pub -in msg.txt -sigfile msg.sig
)
