#!/usr/bin/env bash
# Installs dependencies, builds what the demo needs (OpenSSL for this
# machine, the library, the provider and the tool; no tests), installs them
# into build/release/install and runs the demo.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=common.sh
. "$root/scripts/common.sh"
start=$SECONDS

"$root/scripts/install-deps.sh" demo
dir="$root/build/release"
prefix="$dir/install"
log="$dir/setup.log"
mkdir -p "$dir" && : >"$log"
step "$log" "configuring" cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF
step "$log" "building the library, the provider and the tool" \
  cmake --build "$dir" -j "$(nproc)" --target vorn-pqc vornprovider vorn-pqc-tool
step "$log" "installing into $prefix" cmake --install "$dir" --prefix "$prefix"
say "set-up done in $(elapsed $((SECONDS - start)))"

tool="$prefix/bin/vorn-pqc"
ossl="$VORN_CACHE/openssl-3.5/$(uname -m)"
# OpenSSL's own provider as the independent reader: the cache's build, or
# the system's where the build used it.
openssl_cli() {
  if [ -x "$ossl/bin/openssl" ]; then LD_LIBRARY_PATH="$ossl/lib" "$ossl/bin/openssl" "$@"; else openssl "$@"; fi
}

say "vorn-pqc info"
"$tool" info

say "what vornprovider offers (loaded through OpenSSL)"
"$tool" list

say "vornprovider in the openssl command line, activated and preferred by the installed openssl.cnf"
# vorn-openssl: the OpenSSL 3.5 program installed with the project (the
# system's openssl where the build used the system's OpenSSL).
if [ -x "$prefix/bin/vorn-openssl" ]; then
  "$prefix/bin/vorn-openssl" list -providers
else
  OPENSSL_CONF="$prefix/etc/vorn-pqc/openssl.cnf" openssl list -providers
fi

say "ML-KEM-768 key on vornprovider, encapsulated to by OpenSSL's default provider"
"$tool" provider-demo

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
say "demo done in $(elapsed $((SECONDS - start)))"
