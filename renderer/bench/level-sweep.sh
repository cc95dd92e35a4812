#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Antialiasing levels 1 to 1000 on a 640 x 480 picture from the 5-minute
# MP3's samples, each level in a process of its own; prints the figures and
# their ratios to level 4 (time) and level 1 (memory).
#   renderer/bench/level-sweep.sh [BUILD_DIR]   (default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target renderer_level_sweep >/dev/null
data=$build/bench-data
audio=$data/song-5min.mp3
if [ ! -f "$audio" ]; then
    mkdir -p "$data"
    "$root/renderer/bench/make-music.sh" "$audio" 300
fi
cache=$data/song-5min.samples
[ -f "$cache" ] || "$build/bin/renderer_level_sweep" --audio="$audio" --write-cache="$cache"
out=$data/level-sweep.txt
: >"$out"
for level in ${RAVLO_SWEEP_LEVELS:-1 2 4 8 16 64 256 1000}; do
    "$build/bin/renderer_level_sweep" --cache="$cache" --level="$level" \
        --repeats="${RAVLO_SWEEP_REPEATS:-3}" >>"$out"
done
/usr/bin/python3 - "$out" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    f = line.split()
    rows[f[1]] = {f[i]: float(f[i + 1]) for i in range(2, len(f), 2)}
base, mem1 = rows["4"], rows["1"]["peak_added_kib"]
print("level  cpu ms  ÷ level 4  wall ms  peak added MiB  above level 1 MiB  longest CPU stretch between serves, ms")
for level, r in rows.items():
    print(f"{level:>5}  {r['cpu_ms']:7.1f}  {r['cpu_ms'] / base['cpu_ms']:9.2f}  {r['wall_ms']:7.1f}"
          f"  {r['peak_added_kib'] / 1024:14.2f}  {(r['peak_added_kib'] - mem1) / 1024:17.2f}"
          f"  {r['longest_gap_ms']:14.1f}")
for level, limit in (("16", 4), ("64", 16)):
    if level in rows:
        ratio = rows[level]["cpu_ms"] / base["cpu_ms"]
        print(f"level {level} / level 4: {ratio:.2f} (target <= {limit})")
worst = max((r["peak_added_kib"] - mem1) / 1024 for r in rows.values())
print(f"largest peak above level 1's: {worst:.2f} MiB (target <= 16 MiB)")
PY

# The same picture from an hour of the same song (its packets copied), at
# level 1 and 1000: the drawing's cost should follow the picture and the
# level, not the recording's length.
long=$data/song-60min.mp3
[ -f "$long" ] ||
    ffmpeg -nostdin -y -v error -stream_loop 11 -i "$audio" -c copy "$long"
longCache=$data/song-60min.samples
[ -f "$longCache" ] || "$build/bin/renderer_level_sweep" --audio="$long" --write-cache="$longCache"
longOut=$data/level-sweep-60min.txt
: >"$longOut"
for c in "$cache" "$longCache"; do
    for level in 1 1000; do
        echo "$(basename "$c") $("$build/bin/renderer_level_sweep" --cache="$c" --level="$level" \
            --repeats="${RAVLO_SWEEP_REPEATS:-3}")" >>"$longOut"
    done
done
/usr/bin/python3 - "$longOut" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    f = line.split()
    rows[(f[0], f[2])] = {f[i]: float(f[i + 1]) for i in range(3, len(f), 2)}
short, long = "song-5min.samples", "song-60min.samples"
ratio = rows[(long, "1000")]["cpu_ms"] / rows[(short, "1000")]["cpu_ms"]
above = (rows[(long, "1000")]["peak_added_kib"] - rows[(long, "1")]["peak_added_kib"]) / 1024
print(f"level 1000, 60 minutes: {rows[(long, '1000')]['cpu_ms']:.1f} ms CPU against "
      f"{rows[(short, '1000')]['cpu_ms']:.1f} ms for 5 minutes: {ratio:.2f} (target <= 2)")
print(f"level 1000, 60 minutes: peak {above:.2f} MiB above level 1's (target <= 16 MiB)")
PY
