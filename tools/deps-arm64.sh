#!/usr/bin/env bash
# Installs what the cross-built arm64 test needs: the aarch64 cross compiler, qemu's user-mode
# emulator (which runs the test programs) and the arm64 builds of GMP, FLINT, arb and
# GoogleTest through Debian's multiarch.
#
# FLINT's and arb's development packages cannot be installed for two architectures at once
# (installing the arm64 ones would remove the host's), so their arm64 builds are fetched with
# `apt-get download` and unpacked into the directory given as the first argument (default
# build-arm64/sysroot); their run-time libraries are installed as usual.
set -euo pipefail
sysroot=$(realpath -m "${1:-build-arm64/sysroot}")
triple=aarch64-linux-gnu
pkgs=(g++-aarch64-linux-gnu qemu-user cmake ninja-build make python3 libgmp-dev:arm64
  libgtest-dev:arm64 libflint17:arm64 libflint-arb2:arm64)
unpacked=(libflint-dev libflint-arb-dev)

need=()
for pkg in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${need[*]}; run as root: dpkg --add-architecture arm64 &&" \
      "apt-get update && apt-get install -y ${need[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
  # Another apt-get on the machine may hold the package lists' lock for a while.
  for _ in $(seq 60); do
    apt-get update -qq -o DPkg::Lock::Timeout=600 && break
    sleep 10
  done
  apt-get install -y -qq -o DPkg::Lock::Timeout=600 "${need[@]}"
fi

stamp="$sysroot/.unpacked"
[ -f "$stamp" ] && exit 0
rm -rf "$sysroot"
mkdir -p "$sysroot/debs"
(cd "$sysroot/debs" && apt-get download -qq -o APT::Sandbox::User=root "${unpacked[@]/%/:arm64}")
for deb in "$sysroot"/debs/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
# The unpacked links (libflint.so -> libflint.so.17) point to the installed run-time
# libraries.
libdir="$sysroot/usr/lib/$triple"
for link in "$libdir"/*.so; do
  [ -L "$link" ] && ln -sfn "/usr/lib/$triple/$(readlink "$link")" "$link"
done
touch "$stamp"
