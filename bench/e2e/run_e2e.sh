#!/usr/bin/env bash
# End-to-end conversion benchmark: generates the room scans (text and gridded E57) once, converts
# each with xvconvert under /usr/bin/time on 1 and on 8 CPUs (taskset; TBB sizes its worker pool
# from the CPUs it may use), with and without normals, and prints one Markdown table row per run:
# wall time, points per second and peak memory of xvconvert, then the per-stage split measured by
# a second, identical conversion through e2e_stage_probe (stage sampling plus the indexer's own
# step timings from the analytics sink; its log also holds the resident memory per stage).
# Each row also gives the conversion's ratio to its floor, measured in the same round on the same
# file: a one-thread from_chars parse of the text file (e2e_text_floor) or a one-thread decode of
# every field of the E57 file with the library's reader (e2e_e57_floor); and the CPU use of
# xvconvert (user + sys over wall, 8.0 = eight busy cores on average).
#
# Settings (environment):
#   BUILD_DIR   build folder (default build-e2e; configured Release with -DXV_BUILD_BENCH=ON)
#   DATA_DIR    where the generated clouds live (default /tmp/xv_e2e_data)
#   WORK_DIR    output, temporary files and logs (default /tmp/xv_e2e_work)
#   SIZES       point counts (default "2000000 20000000")
#   FORMATS     default "pts e57"
#   E2E_WORKERS CPU counts to pin to (default "1 8")
#   NORMALS     default "on off"
#   PROBE       1 (default) runs the stage probe after each xvconvert run; 0 skips it
#   ROUNDS      interleaved rounds over every setting (default 1; take the fastest of three)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build_dir="${BUILD_DIR:-build-e2e}"
data_dir="${DATA_DIR:-/tmp/xv_e2e_data}"
work_dir="${WORK_DIR:-/tmp/xv_e2e_work}"
sizes="${SIZES:-2000000 20000000}"
formats="${FORMATS:-pts e57}"
workers="${E2E_WORKERS:-1 8}"
normals="${NORMALS:-on off}"
probe="${PROBE:-1}"
rounds="${ROUNDS:-1}"

[ -x /usr/bin/time ] || { echo "run_e2e.sh: /usr/bin/time is missing (package time)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "run_e2e.sh: taskset is missing (package util-linux)" >&2; exit 1; }

if [ ! -x "$build_dir/tools/xvconvert" ] || [ ! -x "$build_dir/bench/e2e/make_e2e_clouds" ] ||
   [ ! -x "$build_dir/bench/e2e/e2e_stage_probe" ] || [ ! -x "$build_dir/bench/e2e/e2e_text_floor" ] ||
   [ ! -x "$build_dir/bench/e2e/e2e_e57_floor" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DXV_BUILD_BENCH=ON >/dev/null
  ninja -C "$build_dir" xvconvert make_e2e_clouds e2e_stage_probe e2e_text_floor e2e_e57_floor >/dev/null
fi
xvconvert="$root/$build_dir/tools/xvconvert"
probe_bin="$root/$build_dir/bench/e2e/e2e_stage_probe"
[[ "$build_dir" = /* ]] && { xvconvert="$build_dir/tools/xvconvert"; probe_bin="$build_dir/bench/e2e/e2e_stage_probe"; }
generator="$(dirname "$xvconvert")/../bench/e2e/make_e2e_clouds"
floor_dir="$(dirname "$xvconvert")/../bench/e2e"

mkdir -p "$data_dir" "$work_dir/logs"
for n in $sizes; do
  missing=""
  for fmt in $formats; do
    [ -f "$data_dir/rooms_$n.$fmt" ] || missing="$missing,$fmt"
  done
  if [ -n "$missing" ]; then
    echo "generating rooms_$n (${missing#,}) ..." >&2
    "$generator" --points "$n" --out "$data_dir" --name "rooms_$n" --formats "${missing#,}" >&2
  fi
done

cpus_for() { if [ "$1" -le 1 ]; then echo 0; else echo "0-$(($1 - 1))"; fi; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

# The floor of one input on one CPU, in seconds.
floor_of() {
  local program=e2e_text_floor
  [ "${1##*.}" = e57 ] && program=e2e_e57_floor
  taskset -c 0 "$floor_dir/$program" "$1" | awk '$1 == "floor" { print $4 }'
}

echo "| round | input | normals | CPUs | wall s | floor s | ratio | CPU use | Mpts/s | peak MiB | parse+staging s | range image s | fill+split s | leaf conversion s | merge s | probe wall s |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for round in $(seq 1 "$rounds"); do
for n in $sizes; do
  for fmt in $formats; do
    input="$data_dir/rooms_$n.$fmt"
    floor=$(floor_of "$input")
    for nor in $normals; do
      flag=""
      [ "$nor" = off ] && flag="--no-normals"
      for w in $workers; do
        tag="rooms_${n}_${fmt}_normals-${nor}_cpus-${w}_round-${round}"
        out="$work_dir/out"; tmp="$work_dir/tmp"
        rm -rf "$out" "$tmp"; mkdir -p "$out" "$tmp"
        text_args=()
        [ "$fmt" = pts ] && text_args=(--columns x,y,z,i,r,g,b --separators '\s')
        status=0
        /usr/bin/time -f "%e %U %S %M" -o "$work_dir/logs/$tag.time" \
          taskset -c "$(cpus_for "$w")" "$xvconvert" -o "$out" --temp "$tmp" "${text_args[@]}" $flag "$input" \
          >"$work_dir/logs/$tag.out" 2>"$work_dir/logs/$tag.err" || status=$?
        read -r wall user sys rss < <(tail -1 "$work_dir/logs/$tag.time")
        ratio=$(awk -v t="$wall" -v f="$floor" 'BEGIN { if (f > 0) printf "%.2f", t / f; else print "-" }')
        cpu=$(awk -v t="$wall" -v u="$user" -v s="$sys" 'BEGIN { if (t > 0) printf "%.1f", (u + s) / t; else print "-" }')
        points=$(awk '{ for (i = 2; i <= NF; ++i) if ($i == "points") s += $(i - 1) } END { print s + 0 }' "$work_dir/logs/$tag.out")
        rate=$(awk -v p="$points" -v t="$wall" 'BEGIN { if (t > 0) printf "%.2f", p / t / 1e6; else print "-" }')
        [ "$status" -eq 0 ] || rate="failed ($status)"
        stages="| - | - | - | - | - | - "
        if [ "$probe" = 1 ]; then
          rm -rf "$out" "$tmp"; mkdir -p "$out" "$tmp"
          taskset -c "$(cpus_for "$w")" "$probe_bin" --out "$out" --temp "$tmp" $flag "$input" \
            >"$work_dir/logs/$tag.probe" 2>&1 || true
          stages=$(awk '
            $1 == "stage" { s[$2] = $3 }
            $1 == "waypoint" { w[$2] += $3 / 1000 }
            $1 == "total" { total = $2 }
            END {
              printf "| %.2f | %.2f | %.2f | %.2f | %.2f | %.2f ", s["parse_staging"], s["range_image"],
                w["generateOctree"], w["convertOctreeLeaves"], w["mergeIntermediateFiles"], total
            }' "$work_dir/logs/$tag.probe")
        fi
        echo "| $round | rooms_$n.$fmt | $nor | $w | $wall | $floor | $ratio | $cpu | $rate | $(mib "$rss") $stages|"
      done
    done
  done
done
done
rm -rf "$work_dir/out" "$work_dir/tmp"
