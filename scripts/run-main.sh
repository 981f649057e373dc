#!/usr/bin/env bash
# Fresh machine to a conversion: packages, configure, build, then run the host program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir="${BUILD_DIR:-build}"
"$build_dir/tools/xvconvert" --version
"$build_dir/tools/xvconvert" --help
