#!/usr/bin/env bash
# The Debian packages on a real Debian 13: makes a Debian 13 root with
# debootstrap from the mirror this machine's apt sources name (kept in the
# cache and reused), copies the source tree in, builds the packages there
# against the system's OpenSSL 3.5, checks them with lintian (errors fail),
# installs them and runs the distribution's openssl, curl and Python on
# vornprovider (scripts/debian13-checks.sh). With "interop" it runs instead
# the interop cases against Go, Botan and Python's packages of the same
# root and a JavaScript implementation from the npm registry, installed by
# its lock file into the cache (tests/interop/run.sh).
#
# usage: debian13.sh [interop]   (as root: debootstrap, chroot and mounts need it)
# VORN_DEB13_DIR sets the working directory (default build/debian13, or
# build/interop).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=common.sh
. "$root/scripts/common.sh"

[ "$(id -u)" -eq 0 ] || die "debian13.sh needs root (debootstrap, chroot, mounts)"
command -v debootstrap >/dev/null || die "debootstrap is missing: scripts/install-deps.sh debian13"

mode="${1:-checks}"
case $mode in
  checks) work="${VORN_DEB13_DIR:-$root/build/debian13}" ;;
  interop) work="${VORN_DEB13_DIR:-$root/build/interop}" ;;
  *) die "unknown mode: $mode (interop, or nothing)" ;;
esac
log="$work/debian13.log"
suite=trixie
# The root carries the build dependencies of debian/control and what the
# checks run, and the interop peers; its name changes with this list, so a
# new list makes a new one.
tools=(build-essential debhelper cmake ninja-build pkgconf libssl-dev perl
       openssl curl python3 ca-certificates lintian fakeroot
       golang-1.24-go botan python3-botan python3-cryptography nodejs npm)
key="$(printf '%s\n' "$suite" "${tools[@]}" | sha256sum | cut -c1-12)"
cached="$VORN_CACHE/debian13/root-$key"
chroot_dir="$work/root"
mkdir -p "$work" "$VORN_CACHE/debian13" && : >"$log"
t0=$SECONDS

mounted=()
mount_in() { # the kernel's file systems the package tools need
  local r="$1" d
  for d in proc dev dev/pts; do
    mount --bind "/$d" "$r/$d"
    mounted=("$r/$d" "${mounted[@]}")
  done
  cp /etc/resolv.conf "$r/etc/resolv.conf" 2>/dev/null || true
}
unmount_all() {
  local m
  for m in "${mounted[@]}"; do
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done
  mounted=()
}
trap unmount_all EXIT
trap "exit 130" INT TERM
in_root() { chroot "$1" /usr/bin/env -i PATH=/usr/lib/go-1.24/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
              LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "${@:2}"; }

make_root() {
  local tmp="$cached.tmp" uri
  uri="$(mirror_uri)"
  [ -n "$uri" ] || die "no Debian mirror found in the apt sources"
  say "making a Debian 13 root from $uri (cached as $cached)"
  rm -rf "$tmp"
  step "$log" "debootstrap $suite" debootstrap --variant=minbase "$suite" "$tmp" "$uri"
  mount_in "$tmp"
  step "$log" "installing the build and test tools in the root" \
    in_root "$tmp" sh -c "apt-get update -q && apt-get install -y -q --no-install-recommends ${tools[*]}"
  in_root "$tmp" apt-get clean
  unmount_all
  touch "$tmp/.vorn-complete"
  mv "$tmp" "$cached"
}

exec 9>"$VORN_CACHE/debian13/.lock"
flock 9
if [ -f "$cached/.vorn-complete" ]; then
  say "Debian 13 root found in the cache: $cached"
else
  make_root
fi

# A fresh copy for each run, so the cached root never sees our packages.
step "$log" "copying the cached root" sh -c "rm -rf '$chroot_dir' && cp -a '$cached' '$chroot_dir'"
src="$chroot_dir/build/vorn-pqc"
mkdir -p "$src"
tar -C "$root" --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . | tar -C "$src" -xf -
mount_in "$chroot_dir"

# Build dependencies from debian/control (the cached root has them; a new
# one is fetched from the mirror the root was made from).
step "$log" "installing the build dependencies" in_root "$chroot_dir" \
  sh -c 'cd /build/vorn-pqc && apt-get build-dep -y -q --no-install-recommends ./'
step "$log" "dpkg-buildpackage -us -uc -b" in_root "$chroot_dir" \
  sh -c "cd /build/vorn-pqc && dpkg-buildpackage -us -uc -b -j$(nproc)"
debs=()
for p in libvorn-pqc1 libvorn-pqc-dev vorn-pqc vornprovider; do
  f="$(cd "$chroot_dir/build" && ls ${p}_*.deb)"
  debs+=("/build/$f")
done
say "lintian"
lintian_out="$work/lintian.txt"
set +e
in_root "$chroot_dir" sh -c 'cd /build && lintian --fail-on error ./*.changes' >"$lintian_out" 2>&1
lrc=$?
set -e
sed 's/^/    /' "$lintian_out"
[ "$lrc" -eq 0 ] || die "lintian found errors (exit $lrc)"
step "$log" "installing ${debs[*]##*/}" in_root "$chroot_dir" apt-get install -y -q "${debs[@]}"
cp "$chroot_dir"/build/*.deb "$work/"

if [ "$mode" = interop ]; then
  # The JavaScript peer's packages, exactly as its lock file says, kept in
  # the cache under the lock file's hash. npm runs in the root and trusts
  # the certificate authorities this machine trusts (a proxy's, say).
  js="$src/tests/interop/js"
  js_cache="$VORN_CACHE/interop-js/$(sha256sum "$js/package-lock.json" | cut -c1-12)"
  if [ ! -f "$js_cache/.vorn-complete" ]; then
    cp /etc/ssl/certs/ca-certificates.crt "$chroot_dir/tmp/host-ca.crt"
    # The registry this machine's npm is set up for (its npmrc files or
    # npm_config_registry); the root's npm sees none of that, so it is
    # handed over. npm's own default where the machine has no npm.
    local_registry=()
    if command -v npm >/dev/null 2>&1; then
      r="$(npm config get registry 2>/dev/null || true)"
      [ -z "$r" ] || local_registry=("npm_config_registry=$r")
    fi
    step "$log" "npm ci (tests/interop/js)" in_root "$chroot_dir" "${local_registry[@]}" \
      sh -c 'cd /build/vorn-pqc/tests/interop/js && NODE_EXTRA_CA_CERTS=/tmp/host-ca.crt npm ci --ignore-scripts --no-audit --no-fund'
    rm -rf "$js_cache.tmp" && mkdir -p "$js_cache.tmp"
    cp -a "$js/node_modules" "$js_cache.tmp/"
    touch "$js_cache.tmp/.vorn-complete"
    rm -rf "$js_cache" && mv "$js_cache.tmp" "$js_cache"
  else
    rm -rf "$js/node_modules" && cp -a "$js_cache/node_modules" "$js/"
  fi
  say "interop cases against Go, Botan, JavaScript and Python"
  set +e
  in_root "$chroot_dir" bash /build/vorn-pqc/tests/interop/run.sh
  rc=$?
  set -e
  # The results and each case's files, kept for a look after a failure.
  rm -rf "$work/cases"
  cp -a "$chroot_dir/tmp/vorn-interop" "$work/cases" 2>/dev/null || true
  [ "$rc" -eq 0 ] || die "interop failed (exit $rc); results and case logs in $work/cases"
  cp "$work/cases/results.tsv" "$work/results.tsv"
  say "interop passed in $(elapsed $((SECONDS - t0))); results in $work/results.tsv"
  exit 0
fi
say "running the distribution's programs on vornprovider"
in_root "$chroot_dir" bash /build/vorn-pqc/scripts/debian13-checks.sh
say "Debian 13 packages built, installed and checked in $(elapsed $((SECONDS - t0))); packages in $work"
