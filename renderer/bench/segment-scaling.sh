#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# One long recording decoded in segments: `ravlo samples` of a 60-minute
# MP3, FLAC and WAV on 1, 2, 4, 8 and all the CPUs this process may run on
# (taskset), each against the one-pass decode (--threads 1) of the same
# run; then a library of 200 short files and one 60-minute file at
# --jobs 8 against its total one-pass CPU ÷ 8. Medians of RAVLO_BENCH_RUNS
# (default 3) interleaved runs. Prints one table per part.
#   segment-scaling.sh [BUILD_DIR]   (default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-build}")
data=$build/bench-data
runs=${RAVLO_BENCH_RUNS:-3}
mkdir -p "$data"
cmake --build "$build" --target ravlo >/dev/null
ravlo=$build/bin/ravlo

[ -f "$data/song-5min.mp3" ] || "$root/renderer/bench/make-music.sh" "$data/song-5min.mp3" 300
[ -f "$data/song-60min.mp3" ] ||
    ffmpeg -nostdin -y -v error -stream_loop 11 -i "$data/song-5min.mp3" -c copy \
        "$data/song-60min.mp3"
# Decoded once from the MP3: a part file renamed, so a cut run leaves none.
for ext in wav flac; do
    [ -f "$data/song-60min.$ext" ] && continue
    ffmpeg -nostdin -y -v error -i "$data/song-60min.mp3" -c:a "$([ $ext = wav ] && echo pcm_s16le || echo flac)" \
        -f "$ext" "$data/song-60min.$ext.part"
    mv "$data/song-60min.$ext.part" "$data/song-60min.$ext"
done

all=$(nproc)
cpus=()
for n in 1 2 4 8; do [ "$n" -le "$all" ] && cpus+=("$n"); done
[ "$all" -ne "${cpus[-1]}" ] && cpus+=("$all")
jobs=$((all < 8 ? all : 8))
# Wall and CPU seconds of one command, on its own line.
measure() {
    /usr/bin/python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.monotonic() - start
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{wall:.4f} {r.ru_utime + r.ru_stime:.4f}")
PY
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "CPUs this process may run on: $all; load average at start: $load"
echo
echo "| Format | CPUs | wall s | ÷ 1 CPU | CPU s | CPU ÷ one pass |"
echo "|---|---|---|---|---|---|"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ext in mp3 flac wav; do
    file=$data/song-60min.$ext
    : >"$work/one"
    for n in "${cpus[@]}"; do : >"$work/w$n"; : >"$work/c$n"; done
    for _ in $(seq "$runs"); do
        measure "$ravlo" samples "$file" --threads 1 | awk '{ print $2 }' >>"$work/one"
        for n in "${cpus[@]}"; do
            read -r wall cpu < <(measure taskset -c "0-$((n - 1))" "$ravlo" samples "$file" --threads "$n")
            echo "$wall" >>"$work/w$n"
            echo "$cpu" >>"$work/c$n"
        done
    done
    one=$(median <"$work/one")
    base=$(median <"$work/w1")
    for n in "${cpus[@]}"; do
        wall=$(median <"$work/w$n")
        cpu=$(median <"$work/c$n")
        awk -v e="$ext" -v n="$n" -v w="$wall" -v b="$base" -v c="$cpu" -v o="$one" \
            'BEGIN { printf "| %s | %d | %.2f | %.2f | %.2f | %.2f |\n", toupper(e), n, w, w / b, c, c / o }'
    done
done

# 200 files of 10 s and one of 60 minutes, the long one named last so it
# is the file left when the others are done.
library=$data/segments-library
mkdir -p "$library"
for i in $(seq 0 199); do
    name="$library/$(printf 'track%03d' "$i").mp3"
    [ -f "$name" ] && continue
    ffmpeg -nostdin -y -v error -f lavfi -i "sine=frequency=$((200 + i * 7)):duration=10" \
        -ac 2 -ar 44100 -f mp3 "$name.part"
    mv "$name.part" "$name"
done
[ -f "$library/zz-long.mp3" ] || cp "$data/song-60min.mp3" "$library/zz-long.mp3"
: >"$work/lib-wall"
: >"$work/lib-cpu"
: >"$work/lib-one"
for _ in $(seq "$runs"); do
    rm -rf "$work/out"
    read -r wall cpu < <(measure taskset -c "0-$((jobs - 1))" "$ravlo" render "$library" --out-dir "$work/out" --jobs "$jobs")
    echo "$wall" >>"$work/lib-wall"
    echo "$cpu" >>"$work/lib-cpu"
    rm -rf "$work/out"
    measure "$ravlo" render "$library" --out-dir "$work/out" --jobs 1 | awk '{ print $2 }' >>"$work/lib-one"
done
echo
echo "| 200 × 10 s + 1 × 60 min MP3, --jobs $jobs | figure |"
echo "|---|---|"
awk -v w="$(median <"$work/lib-wall")" -v c="$(median <"$work/lib-cpu")" -v o="$(median <"$work/lib-one")" -v j="$jobs" 'BEGIN {
    printf "| wall s / CPU s | %.2f / %.2f |\n", w, c
    printf "| one-pass CPU s (--jobs 1), ÷ jobs | %.2f, %.2f |\n", o, o / j
    printf "| wall ÷ (one-pass CPU ÷ jobs) | %.2f |\n", w / (o / j) }'
echo
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
