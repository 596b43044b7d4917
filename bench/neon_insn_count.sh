#!/usr/bin/env bash
# Dynamic instruction counts of the lattice engine builds and of SLH-DSA
# under qemu user-mode emulation: portable, NEON, and NEON with the SHA-3
# instructions. A small qemu plugin (insn_count_plugin.c) adds up the guest
# instructions executed; each operation is run 0 and N times after the same
# set-up, and the difference divided by N is what one operation executes.
#
#   bench/neon_insn_count.sh [aarch64 build dir] [N]
#
# Columns: "portable" is the portable build with VORN_FORCE_PORTABLE=1 (no
# vector Keccak either); "NEON" the NEON build on a processor model without
# the SHA-3 instructions (cortex-a72); "NEON+SHA-3" the NEON build on one
# with them (max). SLH-DSA has one build: its columns differ only in the
# Keccak the processor and the setting allow. The last table counts single
# calls of each Keccak-f[1600] routine.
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
plain_cpu=cortex-a72  # Advanced SIMD, no SHA-3 instructions
sha3_cpu=max

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
gcc -shared -fPIC -O2 -Wall -o "$work/insn_count_plugin.so" "$root/bench/insn_count_plugin.c"
aarch64-linux-gnu-g++ -O2 -std=c++20 -I"$root/src" -I"$root/include" -o "$work/bench" \
  "$root/bench/neon_insn_bench.cpp" "$lib" -L"$ossl_lib" -lcrypto -Wl,-rpath,"$ossl_lib" -lpthread -ldl

count() {  # cpu forced op iterations -> instructions executed by the whole process
  VORN_FORCE_PORTABLE="$2" qemu-aarch64 -cpu "$1" -L /usr/aarch64-linux-gnu \
    -plugin "$work/insn_count_plugin.so,out=$work/count" "$work/bench" "$3" "$4" >/dev/null
  awk '{print $2}' "$work/count"
}
per_op() { echo $(( ($(count "$1" "$2" "$3" "$iters") - $(count "$1" "$2" "$3" 0)) / iters )); }
pct() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f%%", 100 * a / b }'; }

printf '%-26s %14s %14s %14s %9s %11s\n' "operation" "portable" "NEON" "NEON+SHA-3" "NEON/ref" "SHA-3/ref"
row() {  # name portable NEON NEON+SHA-3
  printf '%-26s %14d %14d %14d %9s %11s\n' "$1" "$2" "$3" "$4" "$(pct "$3" "$2")" "$(pct "$4" "$2")"
}
for alg in mlkem512 mlkem768 mlkem1024 mldsa44 mldsa65 mldsa87; do
  case "$alg" in mlkem*) verbs="keygen encaps decaps" ;; *) verbs="keygen sign verify" ;; esac
  for verb in $verbs; do
    row "${alg}_${verb}" "$(per_op "$plain_cpu" 1 "${alg}_ref_${verb}")" \
      "$(per_op "$plain_cpu" 0 "${alg}_neon_${verb}")" "$(per_op "$sha3_cpu" 0 "${alg}_neon_${verb}")"
  done
done
for alg in slhdsa_shake128f slhdsa_sha2_128f; do
  for verb in keygen sign verify; do
    op="${alg}_${verb}"
    row "$op" "$(per_op "$plain_cpu" 1 "$op")" "$(per_op "$plain_cpu" 0 "$op")" "$(per_op "$sha3_cpu" 0 "$op")"
  done
done

echo
printf '%-26s %14s %14s %14s %9s\n' "Keccak-f[1600], per call" "C" "Armv8-A asm" "SHA-3 asm" "SHA-3/asm"
x1_c=$(per_op "$plain_cpu" 0 keccak_x1_portable)
x1_asm=$(per_op "$plain_cpu" 0 keccak_x1_scalar)
x1_sha3=$(per_op "$sha3_cpu" 0 keccak_x1_sha3)
x4_c=$(per_op "$plain_cpu" 0 keccak_x4_generic)
x4_asm=$(per_op "$plain_cpu" 0 keccak_x4_hybrid)
x4_sha3=$(per_op "$sha3_cpu" 0 keccak_x4_sha3)
printf '%-26s %14d %14d %14d %9s\n' "one state" "$x1_c" "$x1_asm" "$x1_sha3" "$(pct "$x1_sha3" "$x1_asm")"
printf '%-26s %14d %14d %14d %9s\n' "four states" "$x4_c" "$x4_asm" "$x4_sha3" "$(pct "$x4_sha3" "$x4_asm")"
# The family's entry points choose the build themselves (NEON on this CPU)
# and include OpenSSL's random generator.
echo
for op in kem_api768_encaps kem_api768_decaps; do
  printf '%-26s %14s %14d %14d\n' "$op" "-" "$(per_op "$plain_cpu" 0 "$op")" "$(per_op "$sha3_cpu" 0 "$op")"
done
