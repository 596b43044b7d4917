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
