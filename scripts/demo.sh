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
