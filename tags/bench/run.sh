#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Runs the tag benchmark and prints each figure as a ratio to its baseline
# from the same run; Google Benchmark's JSON stays in
# BUILD/bench-data/tags_bench.json. Usage: tags/bench/run.sh [build dir]
set -euo pipefail
build=${1:-build}
mkdir -p "$build/bench-data"
out=$build/bench-data/tags_bench.json
"$build/bin/tags_bench" --benchmark_format=json --benchmark_out="$out" \
    --benchmark_out_format=json >/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def t(name): return runs[name]["real_time"]
cp = t("BM_CopyWithCp/min_time:2.000/real_time")
cpsync = t("BM_CopyWithCpSync/min_time:2.000/real_time")
fits = t("BM_SaveFits/min_time:1.000/real_time")
safe = runs["BM_SaveGrows/1/min_time:2.000/real_time"]
inplace = runs["BM_SaveGrows/0/min_time:2.000/real_time"]
load = t("BM_Load1MB/real_time")
read = t("BM_Read1MB/real_time")
print(f"cp of the 50 MB file:           {cp:8.2f} ms")
print(f"cp + fsync of the copy:         {cpsync:8.2f} ms")
print(f"save, tag fits:                 {fits:8.2f} ms  = {fits / cp:.3f} x cp  (target <= 0.05)")
print(f"save, tag grows 100 KB (safe):  {safe['real_time']:8.2f} ms  = {safe['real_time'] / cp:.3f} x cp  (target <= 1.0), "
      f"{safe['real_time'] / cpsync:.3f} x cp+fsync, "
      f"peak memory beyond the frame {safe.get('rss_growth_kb', 0):.0f} KB")
print(f"save, tag grows 100 KB (in place): {inplace['real_time']:5.2f} ms  = {inplace['real_time'] / cp:.3f} x cp, "
      f"peak memory beyond the frame {inplace.get('rss_growth_kb', 0):.0f} KB")
print(f"load a tag of 1 MB of frames:   {load:8.3f} ms  = {load / read:.2f} x reading the file")
PY
