#!/usr/bin/env bash
# The layer check on small planted trees: a clean tree passes; an upward include, a reference to
# the sibling folder of shared material and a path that climbs above the root each fail, naming the line.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.py"
work="$(mktemp -d "${TMPDIR:-/tmp}/xv-layer-check.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0

# A tree whose includes all go down or sideways, with path strings a test feeds as input.
make_clean_tree() {
  local root="$1"
  mkdir -p "$root/platform/os" "$root/scanrecords/status" "$root/conversion" "$root/tests/import" "$root/scripts"
  printf '#pragma once\n' > "$root/platform/os/DynamicLibrary.h"
  printf '#include "platform/os/DynamicLibrary.h"\n#include "scanrecords/status/Other.h"\n#include <vector>\n' \
    > "$root/scanrecords/status/Record.h"
  printf '#include "scanrecords/status/Record.h"\n#include "import/Reader.h"\n' > "$root/conversion/Converter.cpp"
  printf 'const char* hostile = "../../etc/passwd";\n' > "$root/tests/import/NamesTest.cpp"
  printf 'cd "$(dirname "$0")/.."\n' > "$root/scripts/run.sh"
  printf 'add_library(x STATIC "${PROJECT_SOURCE_DIR}/platform/os/a.cpp")\n' > "$root/CMakeLists.txt"
}

# expect <name> <wanted exit code> <text the output must hold, or empty> <tree>
expect() {
  local name="$1" wanted="$2" text="$3" root="$4" output code=0
  output="$(python3 "$check" "$root" 2>&1)" || code=$?
  if [ "$code" -ne "$wanted" ]; then
    echo "FAIL $name: exit $code, wanted $wanted; output: $output"; failures=$((failures + 1)); return
  fi
  if [ -n "$text" ] && ! grep -qF -- "$text" <<<"$output"; then
    echo "FAIL $name: output does not name '$text': $output"; failures=$((failures + 1)); return
  fi
  echo "ok   $name"
}

plant() { # plant <name> <file> <line>: a clean tree with one line added to one file
  local root="$work/$1"
  make_clean_tree "$root"
  mkdir -p "$(dirname "$root/$2")"
  printf '%s\n' "$3" >> "$root/$2"
  echo "$root"
}

make_clean_tree "$work/clean"
expect "clean tree passes" 0 "" "$work/clean"
expect "upward include fails" 1 'scanrecords/status/Record.h:4: includes a header of layer '"'"'conversion'"'"'' \
  "$(plant up scanrecords/status/Record.h '#include "conversion/PointCloudConverter.h"')"
expect "include from the layer just above fails" 1 '#include "rangeimage/grid/Grid.h"' \
  "$(plant next scanrecords/Record.cpp '#include "rangeimage/grid/Grid.h"')"
expect "platform including geometry fails" 1 'platform/os/DynamicLibrary.h:2' \
  "$(plant platform platform/os/DynamicLibrary.h '  #  include "geometry/kernel/Plane.h"')"
sibling=shared
expect "sibling shared folder in a build file fails" 1 "CMakeLists.txt:2: refers to the sibling folder $sibling" \
  "$(plant shared CMakeLists.txt 'set(FIXTURES "${PROJECT_SOURCE_DIR}/../'"$sibling"'/fixtures")')"
expect "sibling shared folder in a script fails" 1 'scripts/run.sh:2' \
  "$(plant script scripts/run.sh 'cp ../'"$sibling"'/fixtures/e57/*.e57 seeds/')"
expect "root followed by .. fails" 1 'climbs above the source tree' \
  "$(plant rootup cmake/Paths.cmake 'set(X "${CMAKE_SOURCE_DIR}/../data")')"
expect "climbing above the checkout fails" 1 'climbs 2 folders from a file 1 deep' \
  "$(plant climb scripts/run.sh 'cat "$(dirname "$0")/../../data/list.txt"')"
expect "absolute machine path in a test fails" 1 'tests/import/NamesTest.cpp:2' \
  "$(plant absolute tests/import/NamesTest.cpp 'const char* f = "/work/data/scan.e57";')"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
