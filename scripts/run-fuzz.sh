#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang, ASan and UBSan, makes a small seed
# corpus per target, and runs each target for a short time. Fails when a target finds a crash,
# a leak, a sanitizer report or a timeout; the input that did it is kept under
# $BUILD_DIR/fuzz-artifacts/.
#
# Settings (environment):
#   BUILD_DIR     build folder (default build-fuzz)
#   FUZZ_SECONDS  time per target (default 20)
#   FUZZ_TARGETS  targets to run (default: every fuzz_* built)
#   FUZZ_RUNS     when set: run this many inputs per target with a fixed seed instead of a
#                 time limit, from a corpus made only of the seeds, so a run repeats exactly
#                 (CI uses this); FUZZ_RUNS_<target> sets it for one target
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-20}"

command -v clang++ >/dev/null || { echo "run-fuzz.sh: clang++ is needed (package clang)" >&2; exit 1; }
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DXV_BUILD_FUZZ=ON -DXV_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets="${FUZZ_TARGETS:-$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//' | tr '\n' ' ')}"
# shellcheck disable=SC2086
ninja -C "$build_dir" $targets xvconvert make_sample_scan >/dev/null

bin="$build_dir/fuzz"
seeds="$build_dir/fuzz-seeds"
corpus="$build_dir/fuzz-corpus"
artifacts="$build_dir/fuzz-artifacts"
logs="$build_dir/fuzz-logs"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$artifacts" "$logs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Seeds: the small E57 fixtures, a sample gridded E57 scan and its text twin, the range image
# and the scan file that converting the sample gives, a staged point file, and a few plug-in
# parser inputs.
mkdir -p "$seeds/fuzz_e57_reader" "$seeds/fuzz_xvc_reader" "$seeds/fuzz_temp05_source" \
  "$seeds/fuzz_text_source" "$seeds/fuzz_plugin_source" "$seeds/fuzz_xvs_header"
for f in tests/fixtures/e57/*.e57; do
  [ -f "$f" ] && [ "$(stat -c %s "$f")" -le 200000 ] && cp "$f" "$seeds/fuzz_e57_reader/" || true
done
sample="$build_dir/fuzz-sample"
rm -rf "$sample"; mkdir -p "$sample/out" "$sample/tmp"
"$build_dir/tools/make_sample_scan" --e57 "$sample/room.e57" --rows 24 --columns 48 >/dev/null
"$build_dir/tools/make_sample_scan" --pts "$sample/room.pts" --rows 24 --columns 48 >/dev/null
cp "$sample/room.e57" "$seeds/fuzz_e57_reader/sample.e57"
head -n 60 "$sample/room.pts" > "$seeds/fuzz_text_source/sample.pts"
printf '# header\n1 2 3 4 5 6 7\n-1.5,2e3,+.5\n\n  9 8 7\n' > "$seeds/fuzz_text_source/mixed.txt"
if "$build_dir/tools/xvconvert" -o "$sample/out" --temp "$sample/tmp" "$sample/room.e57" >/dev/null 2>&1; then
  for f in "$sample"/out/*.xvc; do cp "$f" "$seeds/fuzz_xvc_reader/"; done
  # The scan file whole, its header alone (a body cut off) and the header one byte short.
  for f in "$sample"/out/*.xvs; do
    [ -f "$f" ] || continue
    name=$(basename "$f" .xvs)
    [ "$(stat -c %s "$f")" -le 262144 ] && cp "$f" "$seeds/fuzz_xvs_header/$name.xvs"
    head -c 98605 "$f" > "$seeds/fuzz_xvs_header/$name-header-only"
    head -c 98604 "$f" > "$seeds/fuzz_xvs_header/$name-header-short"
  done
fi
# One staged file: the harness's file-count byte, a record count of 2, two 40-byte records.
{ printf '\000\002\000\000\000\000\000\000\000'; head -c 80 /dev/zero | tr '\000' '\101'; } \
  > "$seeds/fuzz_temp05_source/two-records"
printf '' > "$seeds/fuzz_plugin_source/empty"
# Noise from a fixed seed, so the seed corpus is the same on every run.
RANDOM=8675309
for i in 1 2 3; do
  for ((j = 0; j < i * 1500; j++)); do printf -v byte '\\x%02x' $((RANDOM % 256)); printf "$byte"; done \
    > "$seeds/fuzz_plugin_source/random$i"
done

failed=()
for t in $targets; do
  [ -x "$bin/$t" ] || { echo "$t: not built" >&2; failed+=("$t"); continue; }
  if [ -n "${FUZZ_RUNS:-}" ]; then
    rm -rf "$corpus/$t"
    runs_setting="FUZZ_RUNS_$t"
    limit=(-runs="${!runs_setting:-$FUZZ_RUNS}" -seed=1)
  else
    limit=(-max_total_time="$seconds")
  fi
  mkdir -p "$corpus/$t"
  [ -d "$seeds/$t" ] && cp -n "$seeds/$t"/* "$corpus/$t/" 2>/dev/null || true
  start=$(date +%s)
  if "$bin/$t" "${limit[@]}" -timeout=20 -rss_limit_mb=3072 -max_len=262144 \
      -artifact_prefix="$artifacts/$t-" -print_final_stats=1 "$corpus/$t" >"$logs/$t.log" 2>&1; then
    result=ok
  else
    result=FAILED
    failed+=("$t")
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$t.log" | grep -o '[0-9]*$' || echo "?")
  echo "$t: $result, $runs inputs in $(( $(date +%s) - start )) s (log $logs/$t.log)"
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "run-fuzz.sh: failed: ${failed[*]}" >&2
  exit 1
fi
