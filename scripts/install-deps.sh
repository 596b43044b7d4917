#!/usr/bin/env bash
# Installs what the build needs on Debian 12, then builds OpenSSL 3.5 into
# the cache. Safe to run again: every step checks first and skips what is
# already there.
#
# usage: install-deps.sh demo          the library, provider and tool only
#        install-deps.sh [config...]   the test configurations (default: all)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=common.sh
. "$here/common.sh"

packages=(build-essential g++ cmake ninja-build pkg-config perl dpkg-dev patchelf libssl-dev)
openssl=(native)
if [ "${1-}" != demo ]; then
  packages+=(googletest libgtest-dev valgrind doxygen gnuplot-nox python3)
  configs=("$@")
  [ "${#configs[@]}" -gt 0 ] || configs=(aarch64 fuzz debian13)
  for c in "${configs[@]}"; do
    case "$c" in
      aarch64) packages+=(g++-aarch64-linux-gnu qemu-user); openssl+=(aarch64) ;;
      fuzz) packages+=(clang libclang-rt-14-dev) ;;
      debian13 | interop) packages+=(debootstrap) ;;
    esac
  done
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  log="$VORN_LOGS/apt-install.log"
  mkdir -p "$VORN_LOGS" && : >"$log"
  install_packages() {
    $SUDO apt-get update -q || return
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "$@"
  }
  step "$log" "installing Debian packages: ${missing[*]}" install_packages "${missing[@]}"
else
  say "Debian packages already installed"
fi

# A system OpenSSL 3.5 or later (Debian 13) is used as it is; only where
# there is none (Debian 12) is the project's own built, and always for the
# cross builds.
if [ "${VORN_OPENSSL:-auto}" != bundled ] && pkg-config --atleast-version=3.5 libcrypto 2>/dev/null; then
  say "system OpenSSL $(pkg-config --modversion libcrypto) found: no bundled build for this machine"
  openssl=("${openssl[@]:1}")
  [ "${#openssl[@]}" -gt 0 ] || exit 0
fi
"$here/build-openssl.sh" "${openssl[@]}"
