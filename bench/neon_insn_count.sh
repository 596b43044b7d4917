#!/usr/bin/env bash
# Dynamic instruction counts of the ML-KEM and ML-DSA engine builds, NEON
# against portable, under qemu user-mode emulation. A small qemu plugin
# (insn_count_plugin.c) adds up the guest instructions executed; each
# operation is run 0 and N times after the same set-up, and the difference
# divided by N is what one operation executes.
#
#   bench/neon_insn_count.sh [aarch64 build dir] [N]
#
# The build dir is an aarch64 cross build (cmake -DCMAKE_TOOLCHAIN_FILE=
# cmake/aarch64-linux-gnu.cmake) whose vorn-pqc-static library is built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-neon}"
iters="${2:-4}"
cache="${VORN_CACHE_DIR:-$HOME/.cache/vorn-pqc}"
ossl="$cache/openssl-3.5/aarch64"
lib="$build/src/libvorn-pqc-static.a"
[ -f "$lib" ] || { echo "no $lib: build the aarch64 configuration first" >&2; exit 2; }
ossl_lib="$ossl/lib"
[ -d "$ossl_lib" ] || ossl_lib="$ossl/lib64"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
gcc -shared -fPIC -O2 -Wall -o "$work/insn_count_plugin.so" "$root/bench/insn_count_plugin.c"
aarch64-linux-gnu-g++ -O2 -std=c++20 -I"$root/src" -I"$root/include" -o "$work/bench" \
  "$root/bench/neon_insn_bench.cpp" "$lib" -L"$ossl_lib" -lcrypto -Wl,-rpath,"$ossl_lib" -lpthread -ldl

count() {  # op iterations -> instructions executed by the whole process
  qemu-aarch64 -L /usr/aarch64-linux-gnu -plugin "$work/insn_count_plugin.so,out=$work/count" \
    "$work/bench" "$1" "$2" >/dev/null
  awk '{print $2}' "$work/count"
}
per_op() { echo $(( ($(count "$1" "$iters") - $(count "$1" 0)) / iters )); }

printf '%-22s %14s %14s %8s\n' "operation" "portable" "NEON" "NEON/ref"
for alg in mlkem512 mlkem768 mlkem1024 mldsa44 mldsa65 mldsa87; do
  case "$alg" in mlkem*) verbs="keygen encaps decaps" ;; *) verbs="keygen sign verify" ;; esac
  for verb in $verbs; do
    ref=$(per_op "${alg}_ref_${verb}")
    neon=$(per_op "${alg}_neon_${verb}")
    printf "%-22s %14d %14d %7s%%\n" "${alg}_${verb}" "$ref" "$neon" "$(awk -v a="$neon" -v b="$ref" 'BEGIN { printf "%.1f", 100 * a / b }')"
  done
done
# The family's entry points choose the build themselves (NEON on this CPU)
# and include OpenSSL's random generator.
for op in kem_api768_encaps kem_api768_decaps; do
  printf '%-22s %14s %14d\n' "$op" "-" "$(per_op "$op")"
done
