#!/usr/bin/env bash
# Builds OpenSSL 3.5 from the Debian 13 (trixie) source package into a cache
# outside the work tree (shared libraries, headers and the openssl program).
# The source comes from the mirror this machine already uses; apt checks the
# signed checksums.
#
# usage: build-openssl.sh [native|x86_64|aarch64|all]...   (default: all)
# Each architecture is built once; later runs find it in the cache.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=common.sh
. "$here/common.sh"

PREFIX_ROOT="$VORN_CACHE/openssl-3.5"
JOBS="$(nproc)"
host="$(uname -m)"

complete() { [ -f "$PREFIX_ROOT/$1/.complete" ]; }

arches=()
for a in "${@:-all}"; do
  case "$a" in
    native) arches+=("$host") ;;
    x86_64|aarch64) arches+=("$a") ;;
    all) arches+=("$host" aarch64) ;;
    *) echo "usage: build-openssl.sh [native|x86_64|aarch64|all]..." >&2; exit 2 ;;
  esac
done

todo=()
for a in "${arches[@]}"; do
  case " ${todo[*]-} " in *" $a "*) continue ;; esac
  if complete "$a"; then
    say "OpenSSL for $a already built ($(cat "$PREFIX_ROOT/$a/.complete")) in $PREFIX_ROOT/$a"
  else
    todo+=("$a")
  fi
done
[ "${#todo[@]}" -gt 0 ] || exit 0

mkdir -p "$VORN_CACHE" "$VORN_LOGS"
# One builder at a time per cache; a second one waits, then finds the result.
exec 9>"$VORN_CACHE/.openssl.lock"
if ! flock -n 9; then
  say "another OpenSSL build is running in $VORN_CACHE; waiting for it"
  flock 9
fi
apt_log="$VORN_LOGS/openssl-source.log"
: >"$apt_log"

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
  step "$apt_log" "updating the apt index" $SUDO apt-get update -q
fi

source_versions() {
  apt-cache showsrc openssl 2>/dev/null | awk '/^Version:/{print $2}' | grep -E '^3\.5\.' | sort -V -r -u || true
}
versions="$(source_versions)"
if [ -z "$versions" ]; then
  step "$apt_log" "updating the apt index (no OpenSSL 3.5 source listed yet)" $SUDO apt-get update -q
  versions="$(source_versions)"
fi
[ -n "$versions" ] || die "the apt index offers no OpenSSL 3.5.x source package (log: $apt_log)"

work="$VORN_CACHE/openssl-src"
mkdir -p "$work"
fetch() { # version
  rm -rf "$work/dl" "$work/src-$1" && mkdir -p "$work/dl" || return
  (cd "$work/dl" && apt-get source -q --download-only "openssl=$1") || return
  (cd "$work/dl" && dpkg-source -q -x ./*.dsc "$work/src-$1") || return
  rm -rf "$work/dl" "$work"/openssl_*.orig.tar.*
}
srcdir=""
for v in $versions; do  # a source unpacked before, if any
  if [ -f "$work/src-$v/Configure" ]; then
    srcdir="$work/src-$v"; chosen="$v"; break
  fi
done
for v in $versions; do
  [ -z "$srcdir" ] || break
  # The index may list a version the mirror no longer (or not yet) has:
  # that is no error while an older one downloads.
  say "fetching the OpenSSL $v source ..."
  t=$SECONDS
  if fetch "$v" >>"$apt_log" 2>&1; then
    printf '    fetched in %s\n' "$(elapsed $((SECONDS - t)))"
    srcdir="$work/src-$v"; chosen="$v"; break
  fi
  say "OpenSSL $v is listed but did not download; trying the next version"
done
if [ -z "$srcdir" ]; then
  tail -n 30 "$apt_log" | sed 's/^/    /' >&2
  die "none of the listed OpenSSL 3.5 versions could be downloaded: $versions (log: $apt_log)"
fi

# Only the shared libraries are built: nothing here links libcrypto
# statically, and the static archives would compile every file twice.
# (Caches built before this, with the archives too, are still complete.)
configure_and_make() { # arch, Configure target, extra args...
  local arch="$1" target="$2"; shift 2
  local prefix="$PREFIX_ROOT/$arch" bdir="$work/build-$arch" libs="" w
  rm -rf "$bdir" "$prefix" && mkdir -p "$bdir" && cd "$bdir" || return
  "$srcdir/Configure" "$target" shared no-tests no-docs \
    --prefix="$prefix" --libdir=lib --openssldir="$prefix/ssl" "$@" || return
  for w in $(awk '/^LIBS=/{f=1} f{l=l" "$0; if ($0 !~ /\\$/) {print l; exit}}' Makefile | sed 's/LIBS=//; s/\\//g'); do
    case "$w" in libcrypto.a|libssl.a) ;; *) libs="$libs $w" ;; esac
  done
  make -j"$JOBS" build_sw LIBS="$libs" || return
  make install_sw LIBS="$libs" INSTALL_LIBS="" || return
  printf '%s\n' "$target shared no-tests no-docs $* (shared libraries only)" >"$prefix/.options"
  echo "$chosen" >"$prefix/.complete"
  cd / && rm -rf "$bdir"
}

for arch in "${todo[@]}"; do
  if complete "$arch"; then continue; fi  # built while we waited for the lock
  log="$VORN_LOGS/openssl-$arch.log"
  : >"$log"
  if [ "$arch" = "$host" ]; then
    args=("linux-$arch")
  else
    args=("linux-$arch" "--cross-compile-prefix=$arch-linux-gnu-")
  fi
  step "$log" "building OpenSSL $chosen for $arch (once; log in $log)" configure_and_make "$arch" "${args[@]}"
done
