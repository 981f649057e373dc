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

# Exported symbols whose outermost scope is the standard library or TBB, read from the mangled
# names (as the linker's version script does): a special-name prefix (vtable, typeinfo, guard,
# thunk, local entity), an optional nested-name start with its qualifiers, then the scope. A
# demangled name would put a function template's return type first, so one of our templates
# returning a std:: type would look like a leak.
leaked="$(nm -D --defined-only "$library" | awk '{ print $NF }' |
  grep -E '^_Z(T[VISTHW]|G[VR]|T[hvc][^_]*_|Z)*N?[rVKRO]{0,2}(S[tabsiod]|9__gnu_cxx|10__cxxabiv1|3tbb|6oneapi)' |
  c++filt || true)"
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
