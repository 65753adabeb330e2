#!/usr/bin/env bash
# scripts/setup.sh demo   installs what building flowlink and running its demo need
# scripts/setup.sh test   installs that and what only the tests need (the default)
#
# Debian 12; skips what is already there. Runs apt-get as root (through sudo
# when not root).
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  clang libclang-rt-14-dev
  octave liboctave-dev
  libgtest-dev libgmock-dev
  liblemon-dev libboost-graph-dev
  libx11-dev libgdk-pixbuf-2.0-dev xvfb x11-utils
  g++-mingw-w64-x86-64
  gnuplot-nox fonts-freefont-otf
)

# Only the tests need these: Wine runs the Windows build's tests.
test_only_packages=(
  wine64 wine
)

case "${1:-test}" in
  demo) ;;
  test) packages+=("${test_only_packages[@]}") ;;
  *)
    echo "usage: scripts/setup.sh [demo|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo; missing: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
