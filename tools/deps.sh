#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
# Runs apt-get update only when something must be installed.
set -euo pipefail
# FLINT and arb: orpa computes the class polynomials that are not shipped (core/classpoly),
# and the data generator writes the shipped ones with the same code. python3 makes the
# manual pages from docs/orpa.md and docs/orpacheck.md.
pkgs=(g++ cmake ninja-build make python3 libgmp-dev libgtest-dev libflint-dev libflint-arb-dev "$@")
need=()
for pkg in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${need[*]}; run: sudo apt-get install -y ${need[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${need[@]}"
