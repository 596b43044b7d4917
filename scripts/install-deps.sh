#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, then builds
# OpenSSL 3.5 (native and aarch64) into the cache. Safe to run again: every
# step checks first and skips what is already there.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

say() { printf '==> %s\n' "$*"; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  build-essential g++ cmake ninja-build pkg-config perl dpkg-dev
  googletest libgtest-dev valgrind
  g++-aarch64-linux-gnu qemu-user
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  say "installing Debian packages: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  say "Debian packages already installed"
fi

"$here/build-openssl.sh"
