#!/usr/bin/env bash
# Installs the build in ${BUILD_DIR:-build} into a temporary prefix and checks the package as
# another project sees it: the shared library carries its SONAME and exports none of the
# standard library's or TBB's symbols, xvconvert runs from the prefix, and the consumer in
# tests/consumer finds the package, builds against it and converts a text scan.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/xv-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
library="$(find "$prefix" -name 'libVelmXvImport.so' | head -n 1)"
[ -n "$library" ] || { echo "check-install: libVelmXvImport.so is not installed" >&2; exit 1; }
soname="$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')"
case "$soname" in
  libVelmXvImport.so.[0-9]*) ;;
  *) echo "check-install: wrong SONAME '$soname'" >&2; exit 1 ;;
esac
for header in conversion/PointCloudConverter.h import/sources/plugin/IXVImportPlugin.h; do
  [ -f "$prefix/include/VelmXvImport/$header" ] || { echo "check-install: $header is not installed" >&2; exit 1; }
done

# Exported symbols whose outermost scope is the standard library or TBB: drop the special-name
# lead ("vtable for ", ...) and a template's return type, then look at the qualified name.
leaked="$(nm -DC --defined-only "$library" | cut -d' ' -f3- |
  sed -E 's/^(vtable for |typeinfo for |typeinfo name for |VTT for |construction vtable for |guard variable for |non-virtual thunk to |virtual thunk to )+//' |
  grep -E '^([^(<]* )?(std|tbb|oneapi)::' || true)"
if [ -n "$leaked" ]; then
  echo "check-install: the shared library exports standard-library or TBB symbols:" >&2
  head -n 20 <<<"$leaked" >&2
  exit 1
fi
echo "check-install: $(nm -D --defined-only "$library" | wc -l) exported symbols, none of std:: or tbb::"

"$prefix/bin/xvconvert" --help >/dev/null

cmake -S tests/consumer -B "$prefix/consumer-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/consumer-build" >/dev/null
"$prefix/consumer-build/xv_consumer" "$prefix/consumer-work"
echo "check-install: the consumer converted its scan through the installed package"
