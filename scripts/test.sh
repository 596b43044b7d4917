#!/usr/bin/env bash
# Installs dependencies, builds and runs the whole test suite in three
# configurations: native release (with the valgrind constant-time checks),
# native with AddressSanitizer + UndefinedBehaviorSanitizer, and aarch64
# cross-built and run under qemu. Pass configuration names to run fewer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
say() { printf '==> %s\n' "$*"; }

"$root/scripts/install-deps.sh"

configs=("$@")
[ "${#configs[@]}" -gt 0 ] || configs=(release asan aarch64)
jobs="$(nproc)"

run_config() {
  local name="$1"; shift
  local dir="$root/build/$name"
  say "configuring $name"
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  say "building $name"
  cmake --build "$dir" -j "$jobs"
  say "testing $name"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 3000
}

for c in "${configs[@]}"; do
  case "$c" in
    release) run_config release -DCMAKE_BUILD_TYPE=Release ;;
    asan)    run_config asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE=ON ;;
    aarch64) run_config aarch64 -DCMAKE_BUILD_TYPE=Release \
               -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" ;;
    *) echo "unknown configuration: $c (release, asan, aarch64)" >&2; exit 2 ;;
  esac
done
say "all configurations passed: ${configs[*]}"
