#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the tools need (skips what is there).
# With --fuzz it also installs clang and its sanitizer and libFuzzer runtimes; with --format,
# clang-format for the formatting check.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libxerces-c-dev libboost-dev libtinyxml2-dev zlib1g-dev libminizip-dev libpng-dev
  libjpeg-dev libtbb-dev libproj-dev proj-data
  libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev
  time python3
)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [ "${1:-}" = "--format" ]; then
  packages+=(clang-format)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
