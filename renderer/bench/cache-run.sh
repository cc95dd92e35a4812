#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The sample cache's payoff, as ratios measured in one run:
#  1. in-process: DrawSamplePicture32 of a 5-minute MP3 the first time
#     (decode, store in the tag) against the second time (from the tag);
#     target: the second at least 30x faster;
#  2. whole `ravlo render --store-in-tag` processes on a 60-minute MP3,
#     first against second (program start-up included).
#   renderer/bench/cache-run.sh [BUILD_DIR]   (default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target renderer_cache_bench ravlo >/dev/null
data=$build/bench-data
mkdir -p "$data"
for minutes in 5 60; do
    [ -f "$data/song-${minutes}min.mp3" ] ||
        "$root/renderer/bench/make-music.sh" "$data/song-${minutes}min.mp3" $((minutes * 60))
done

out=$data/renderer_cache_bench.json
# Seven short repetitions of each, randomly interleaved; medians compared.
"$build/bin/renderer_cache_bench" --audio="$data/song-5min.mp3" \
    --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$out" --benchmark_out_format=json
/usr/bin/python3 - "$out" <<'PY'
import json, sys
runs = {b["run_name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
first, second = runs["BM_FirstRenderDecodeAndStoreInTag"], runs["BM_SecondRenderFromTag"]
samples = runs["BM_SamplesFromTag"]
# Wall time is the user's view; CPU time of the rendering thread is the
# steadier one on a shared machine. Both are given.
for kind in ("real_time", "cpu_time"):
    print(f"5-minute MP3 in-process ({kind}): first {first[kind]:.1f} ms, second "
          f"{second[kind]:.2f} ms: second {first[kind] / second[kind]:.1f}x faster (target >= 30x); "
          f"samples from the tag alone {samples[kind]:.2f} ms")
PY

work=$data/work-60min.mp3
cp "$data/song-60min.mp3" "$work"
seconds() { /usr/bin/python3 -c 'import sys,time,subprocess
t=time.monotonic(); subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL); print(time.monotonic()-t)' "$@"; }
first=$(seconds "$build/bin/ravlo" render "$work" -o "$data/first.png" --store-in-tag)
second=$(seconds "$build/bin/ravlo" render "$work" -o "$data/second.png" --store-in-tag)
"$build/bin/ravlo" render "$work" -o "$data/second.png" --store-in-tag --stats | grep '^samples:'
# Kept beside the benchmark's JSON for bench/run.
/usr/bin/python3 - "$first" "$second" "$data/renderer_cache_processes.json" <<'PY'
import json, sys
f, s = map(float, sys.argv[1:3])
json.dump({"first_s": f, "second_s": s}, open(sys.argv[3], "w"))
print(f"60-minute MP3, whole ravlo render processes: first {f:.2f} s, second {s:.3f} s: "
      f"second {f / s:.0f}x faster")
PY
rm -f "$work"
