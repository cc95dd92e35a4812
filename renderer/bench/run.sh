#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Builds the renderer benchmark, makes a 5-minute music-like MP3 once and
# runs the benchmark on it; prints the ratios the targets are stated in.
#   renderer/bench/run.sh [BUILD_DIR]   (default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target renderer_bench >/dev/null
audio=$build/bench-data/song-5min.mp3
if [ ! -f "$audio" ]; then
    mkdir -p "$(dirname "$audio")"
    "$root/renderer/bench/make-music.sh" "$audio" 300
fi
out=$build/bench-data/renderer_bench.json
"$build/bin/renderer_bench" --audio="$audio" --benchmark_out="$out" --benchmark_out_format=json
/usr/bin/python3 - "$out" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
# CPU time (of the process for the drawing, which uses a second thread): on
# a shared machine it is far steadier than the wall clock.
t = lambda n: runs[n]["cpu_time"]
print(f"draw from cache / decode: {100 * t('BM_DrawFromCache') / t('BM_DecodeFile'):.2f} %  (target <= 1.5 %)")
print(f"pixman / kernel resampler: {t('BM_ResamplePixman') / t('BM_ResampleKernel'):.1f}x  (target >= 15x)")
for n in ("BM_ResampleKernel", "BM_ResamplePixman"):
    print(f"  {n}: max error {runs[n]['maxErr']:.2f}, mean error {runs[n]['meanErr']:.4f} levels")
PY
