#!/usr/bin/env bash
# Installs dependencies, builds and runs the whole test suite in its
# configurations: native release (with the valgrind constant-time checks),
# native with AddressSanitizer + UndefinedBehaviorSanitizer, and aarch64
# cross-built and run under qemu (on two processor models), plus short
# libFuzzer runs of the key and configuration parsers (clang) and the
# threaded tests under ThreadSanitizer (only the binaries labelled "threads"
# are built there); "portable" reruns the release engine suites with
# VORN_FORCE_PORTABLE=1. Pass configuration names to run fewer. The long TLS soak (ctest label "soak") runs only when
# asked for: `scripts/test.sh soak`. "debian13" (scripts/debian13.sh, as
# root) builds the Debian packages in a Debian 13 root made by debootstrap
# and runs the distribution's openssl, curl and Python on vornprovider;
# "interop" (the same script, as root) runs vornprovider against Go, Botan,
# Python and a JavaScript implementation there (tests/interop).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=common.sh
. "$root/scripts/common.sh"

"$root/scripts/install-deps.sh" "$@"

configs=("$@")
[ "${#configs[@]}" -gt 0 ] || configs=(release portable asan aarch64 fuzz tsan debian13 interop)
jobs="$(nproc)"

run_config() {
  local name="$1" target="$2" label="$3"; shift 3
  local dir="$root/build/$name" t=$SECONDS
  mkdir -p "$dir" && : >"$dir/setup.log"
  step "$dir/setup.log" "configuring $name" cmake -S "$root" -B "$dir" -G Ninja -DVORN_BUILD_TESTS=ON "$@"
  step "$dir/setup.log" "building $name" cmake --build "$dir" -j "$jobs" --target "$target"
  say "testing $name"
  local filter=(-LE soak)
  if [ "$label" = soak ]; then filter=(-L soak); elif [ -n "$label" ]; then filter+=(-L "$label"); fi
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 3000 "${filter[@]}"
  say "$name passed in $(elapsed $((SECONDS - t)))"
}

for c in "${configs[@]}"; do
  case "$c" in
    release) run_config release all "" -DCMAKE_BUILD_TYPE=Release ;;
    # The release build's engine suites again with the portable engines
    # forced, as on a processor without AVX2.
    portable) VORN_FORCE_PORTABLE=1 run_config release all "kat|mlkem|slhdsa" -DCMAKE_BUILD_TYPE=Release ;;
    asan)    run_config asan all "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE=ON ;;
    # Under qemu twice: the whole suite on a processor model with the SHA-3
    # and SHA-512 instructions, then the hash, NEON and engine suites on one
    # without them (cortex-a72), so both choices of Keccak and SHA-2 code
    # run. VORN_EXPECT_SHA3 lets the NEON suite check that each model is
    # what it should be.
    aarch64) QEMU_CPU=max VORN_EXPECT_SHA3=1 run_config aarch64 all "" -DCMAKE_BUILD_TYPE=Release \
               -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"
             QEMU_CPU=cortex-a72 VORN_EXPECT_SHA3=0 run_config aarch64 all "hash|neon|kat|mlkem|mldsa|slhdsa" \
               -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" ;;
    fuzz)    CC=clang CXX=clang++ run_config fuzz fuzz-all fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON ;;
    soak)    run_config release all soak -DCMAKE_BUILD_TYPE=Release ;;
    tsan)    run_config tsan threads-tests threads -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE_THREAD=ON ;;
    # The Debian packages built, installed and used in a Debian 13 root.
    debian13) t=$SECONDS; "$root/scripts/debian13.sh"; say "debian13 passed in $(elapsed $((SECONDS - t)))" ;;
    # Against other implementations, in the same Debian 13 root.
    interop) t=$SECONDS; "$root/scripts/debian13.sh" interop; say "interop passed in $(elapsed $((SECONDS - t)))" ;;
    *) echo "unknown configuration: $c (release, portable, asan, aarch64, fuzz, tsan, soak, debian13, interop)" >&2; exit 2 ;;
  esac
done
say "all configurations passed: ${configs[*]}"
