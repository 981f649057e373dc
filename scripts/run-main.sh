#!/usr/bin/env bash
# Fresh machine to a conversion: packages, configure, build, make the sample scans, convert them
# with the host program and print its per-scan summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir="${BUILD_DIR:-build}"

# Two synthetic scans of one room: a text scan and a gridded E57 scan (written through the
# test E57 writer), made fresh on every run.
rm -rf samples out
mkdir -p samples out
"$build_dir/tools/make_sample_scan" --pts samples/room.pts
"$build_dir/tools/make_sample_scan" --e57 samples/room-grid.e57

echo "Converting samples/room.pts and samples/room-grid.e57 into out/, with the project out/room.xvp:"
status=0
"$build_dir/tools/xvconvert" --out out --project out/room.xvp samples/room.pts samples/room-grid.e57 || status=$?
echo "Files in out/:"
ls -l out
if [ -f out/room.xvp ]; then
  echo "Project file out/room.xvp holds:"
  if command -v python3 > /dev/null; then
    python3 -m zipfile -l out/room.xvp
  elif command -v unzip > /dev/null; then
    unzip -l out/room.xvp
  else
    ls -l out/room.xvp
  fi
fi
exit "$status"
