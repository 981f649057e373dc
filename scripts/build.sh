#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build}; XV_SANITIZE=1 adds ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
sanitize=OFF
[ "${XV_SANITIZE:-0}" = "1" ] && sanitize=ON
cmake -S . -B "$build_dir" -G Ninja -DXV_SANITIZE="$sanitize" ${XV_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
