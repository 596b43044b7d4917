#!/usr/bin/env bash
# Builds OpenSSL 3.5 from the Debian 13 (trixie) source package into a cache
# outside the work tree, once natively and once for aarch64. The source comes
# from the mirror this machine already uses; apt checks the signed checksums.
set -euo pipefail

say() { printf '==> %s\n' "$*"; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

CACHE="${VORN_CACHE_DIR:-$HOME/.cache/vorn-pqc}"
PREFIX_ROOT="$CACHE/openssl-3.5"
JOBS="$(nproc)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

complete() { [ -f "$PREFIX_ROOT/$1/.complete" ]; }

if complete x86_64 && complete aarch64; then
  say "OpenSSL 3.5 already built in $PREFIX_ROOT ($(cat "$PREFIX_ROOT/x86_64/.complete"))"
  exit 0
fi

mkdir -p "$CACHE"

# The mirror: the first non-security Debian URI in the configured sources.
mirror_uri() {
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      if [ -f "$f" ]; then awk '/^URIs:/{for(i=2;i<=NF;i++) print $i}' "$f"; fi
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      if [ -f "$f" ]; then awk '$1=="deb"{for(i=2;i<=NF;i++) if($i ~ /^[a-z]+:\/\//){print $i; break}}' "$f"; fi
    done
  } | grep -v -e security -e nodesource -e google | grep -i debian | head -n1 || true
}

src_list=/etc/apt/sources.list.d/vorn-pqc-trixie-src.sources
if [ ! -f "$src_list" ]; then
  uri="$(mirror_uri)"
  [ -n "$uri" ] || die "no Debian mirror found in the apt sources"
  say "adding deb-src for trixie from the configured mirror $uri"
  $SUDO tee "$src_list" >/dev/null <<SRC
Types: deb-src
URIs: $uri
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  say "updating the apt index"
  $SUDO apt-get update -q
fi

versions="$(apt-cache showsrc openssl 2>/dev/null | awk '/^Version:/{print $2}' | grep -E '^3\.5\.' | sort -V -r -u || true)"
if [ -z "$versions" ]; then
  say "no 3.5.x source in the index yet; updating"
  $SUDO apt-get update -q
  versions="$(apt-cache showsrc openssl | awk '/^Version:/{print $2}' | grep -E '^3\.5\.' | sort -V -r -u || true)"
fi
[ -n "$versions" ] || die "the apt index offers no OpenSSL 3.5.x source package"

work="$CACHE/openssl-src"
mkdir -p "$work"
srcdir=""
for v in $versions; do
  upstream="${v%%-*}"
  if [ -d "$work/openssl-$upstream-$v/Configure" ] || [ -f "$work/src-$v/Configure" ]; then
    srcdir="$work/src-$v"; chosen="$v"; break
  fi
  say "fetching OpenSSL source $v"
  rm -rf "$work/dl" && mkdir -p "$work/dl"
  if (cd "$work/dl" && apt-get source -q --download-only "openssl=$v"); then
    say "unpacking OpenSSL $v"
    (cd "$work/dl" && dpkg-source -q -x ./*.dsc "$work/src-$v")
    srcdir="$work/src-$v"; chosen="$v"
    rm -rf "$work/dl"
    break
  fi
  say "OpenSSL $v did not download; trying the next version"
done
[ -n "$srcdir" ] || die "none of the listed OpenSSL 3.5 versions could be downloaded: $versions"

build_one() { # arch, Configure target, extra args...
  local arch="$1" target="$2"; shift 2
  local prefix="$PREFIX_ROOT/$arch" bdir="$work/build-$arch"
  if complete "$arch"; then say "OpenSSL for $arch already built"; return; fi
  say "building OpenSSL $chosen for $arch (this takes a while, once)"
  rm -rf "$bdir" "$prefix" && mkdir -p "$bdir"
  (cd "$bdir" && "$srcdir/Configure" "$target" shared no-tests no-docs \
      --prefix="$prefix" --libdir=lib --openssldir="$prefix/ssl" "$@" >/dev/null)
  make -C "$bdir" -j"$JOBS" -s build_sw >/dev/null
  make -C "$bdir" -s install_sw >/dev/null
  echo "$chosen" > "$prefix/.complete"
  rm -rf "$bdir"
  say "OpenSSL for $arch installed in $prefix"
}

build_one x86_64 linux-x86_64
build_one aarch64 linux-aarch64 --cross-compile-prefix=aarch64-linux-gnu-
