#!/usr/bin/env bash
# Runs the libFuzzer targets for a given time on all cores and reports, per
# target, the executions done and the findings (crash, leak, timeout and
# out-of-memory reproducers). Builds the fuzz configuration first if needed
# (clang, -DVORN_FUZZ=ON, build/fuzz), as scripts/test.sh fuzz does.
#
# usage: scripts/fuzz-long.sh [seconds] [target...]
#   seconds  the whole run's time (default 3600), shared evenly by the
#            targets, which run one after the other, each on all cores
#            (libFuzzer -fork, going on past findings)
#   target   names without the fuzz_ prefix (default: every target built)
# Environment: VORN_FUZZ_BUILD_DIR (default build/fuzz), VORN_FUZZ_JOBS
# (default: the number of cores).
#
# Each target's corpus grows in <build>/fuzz-long/<target>/corpus (seeded
# from fuzz/corpus/<target>), its findings land in
# <build>/fuzz-long/<target>/findings and its log beside them; reproduce one
# with <build>/fuzz/fuzz_<target> <file>. Exit status 1 when any target has
# a finding.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=common.sh
. "$root/scripts/common.sh"

total="${1:-3600}"
[[ "$total" =~ ^[0-9]+$ ]] && [ "$total" -gt 0 ] || die "usage: $0 [seconds] [target...]"
shift $(($# > 0 ? 1 : 0))
build="${VORN_FUZZ_BUILD_DIR:-$root/build/fuzz}"
jobs="${VORN_FUZZ_JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh" fuzz
mkdir -p "$build"
build="$(cd "$build" && pwd)"
log="$build/fuzz-long-build.log"
: >"$log"
if [ ! -f "$build/build.ninja" ]; then
  step "$log" "configuring the fuzz build" env CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DVORN_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON
fi
step "$log" "building the fuzz targets" cmake --build "$build" -j "$jobs" --target fuzz-all

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do [ -x "$f" ] && targets+=("${f##*/fuzz_}"); done
fi
[ "${#targets[@]}" -gt 0 ] || die "no fuzz targets in $build/fuzz"
for t in "${targets[@]}"; do [ -x "$build/fuzz/fuzz_$t" ] || die "no target fuzz_$t in $build/fuzz"; done
each=$((total / ${#targets[@]}))
[ "$each" -ge 10 ] || die "$total s is too short for ${#targets[@]} targets (10 s each at least)"
say "${#targets[@]} targets, ${each}s each on $jobs cores"

# A smaller quarantine keeps the workers' memory in bounds; leaks are
# still reported.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64:malloc_context_size=20}"
summary=()
found=0
for t in "${targets[@]}"; do
  dir="$build/fuzz-long/$t"
  mkdir -p "$dir/corpus" "$dir/findings"
  rm -f "$dir/findings"/*  # this run's findings only
  if [ -d "$root/fuzz/corpus/$t" ]; then cp -n "$root/fuzz/corpus/$t"/* "$dir/corpus/" 2>/dev/null || true; fi
  say "fuzzing $t for ${each}s"
  # Run from the target's directory: fork mode keeps its work files there.
  (cd "$dir" && "$build/fuzz/fuzz_$t" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$each" -timeout=60 -rss_limit_mb=4096 -artifact_prefix="$dir/findings/" \
    corpus >"$dir/log" 2>&1) || true
  # The fork loop's status lines start with "#<executions>:".
  execs=$(grep -o '^#[0-9]*:' "$dir/log" | tail -n 1 | tr -d '#:' || true)
  n=$(find "$dir/findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l)
  found=$((found + n))
  summary+=("$(printf '%-20s %14s executions  %3d findings' "$t" "${execs:-?}" "$n")")
  if [ "$n" -gt 0 ]; then
    for f in "$dir"/findings/*; do summary+=("    $f"); done
  fi
done

say "summary (${each}s per target, $jobs cores)"
printf '%s\n' "${summary[@]}"
if [ "$found" -gt 0 ]; then
  printf 'error: %d findings; reproduce with %s/fuzz/fuzz_<target> <file>\n' "$found" "$build" >&2
  exit 1
fi
say "no findings"
