#!/usr/bin/env bash
# Draws the figures of `vorn-pqc speed ... --format json` as SVG charts:
# ratio-<benchmark>[-N].svg (vorn-pqc / OpenSSL 3.5 per operation and level)
# and tls-handshakes.svg. Needs cmake and gnuplot (Debian: gnuplot-nox);
# $CMAKE and $GNUPLOT name others.
#
# usage: speed-charts.sh <figures.json|-> [output directory (default: .)]
#   vorn-pqc speed all --format json > figures.json
#   scripts/speed-charts.sh figures.json docs/benchmarks
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ $# -lt 1 ] || [ $# -gt 2 ] || [ "$1" = --help ] || [ "$1" = -h ]; then
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
gnuplot="${GNUPLOT:-gnuplot}"
cmake="${CMAKE:-cmake}"
if ! command -v "$gnuplot" >/dev/null; then
  echo "speed-charts: gnuplot not found (Debian: apt-get install gnuplot-nox)" >&2
  exit 1
fi
in="$1"
out="${2:-.}"
if [ "$in" = - ]; then
  tmp="$(mktemp)"
  trap 'rm -f "$tmp"' EXIT
  cat >"$tmp"
  in="$tmp"
fi
"$cmake" -DIN="$in" -DOUT="$out" -DGNUPLOT="$gnuplot" -P "$here/speed-charts.cmake"
