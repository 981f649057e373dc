#!/usr/bin/env bash
# Fresh machine to test results: packages, configure, build, ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir="${BUILD_DIR:-build}"
ctest --test-dir "$build_dir" -j "$(nproc)" --output-on-failure --timeout 900
