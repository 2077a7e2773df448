#!/usr/bin/env bash
# One end-to-end proof in the arm64 cross build: orpa proves a 200-digit prime under the
# emulator and writes its certificate, and orpacheck (also emulated) checks it.
#   tools/arm64-e2e.sh BUILD_DIR [JOBS]
set -euo pipefail
build=${1:?build directory}
jobs=${2:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk 'length($1) == 200 { print $1; exit }' bench/primes.txt > "$work/n.txt"
"$build/emulated/orpa" -l./ -j "$jobs" -f "$work/n.txt" -C "$work/n.cert" > "$work/prove.out"
if ! grep -qx 'This number is prime' "$work/prove.out"; then
  cat "$work/prove.out"
  echo "arm64: the 200-digit prime was not proved" >&2
  exit 1
fi
if ! "$build/emulated/orpacheck" -j "$jobs" "$work/n.cert" > "$work/check.out"; then
  cat "$work/check.out"
  echo "arm64: the certificate of the 200-digit prime was refused" >&2
  exit 1
fi
grep -q '^% Certificate of .* is valid$' "$work/check.out"
echo "arm64: a 200-digit prime proved and its certificate checked"
