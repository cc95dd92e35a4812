#!/usr/bin/env bash
# The batch's cost per file: 60 ten-second MP3s rendered by one `ravlo
# render --out-dir` process with --jobs 1 and 2, with and without
# --store-in-db, against the same files rendered one process each
# (`ravlo render FILE -o PNG`) and against a batch of one file (start-up,
# decoders loaded, one file: what a batch of 60 adds beyond it is the
# in-process cost of 59 more files). CPU time and minor page faults come from getrusage of
# the child, so they hold on a shared machine; wall times only there.
# Prints one "label wall S cpu S minflt N rss MiB files N" line per run.
#   tools/ravlo/bench/batch-run.sh [BUILD_DIR]   (default build)
#   RAVLO=path/to/ravlo overrides the program measured.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(realpath "${1:-$root/build}")
ravlo=${RAVLO:-$build/bin/ravlo}
[ -n "${RAVLO:-}" ] || cmake --build "$build" --target ravlo >/dev/null

# Made once and kept in the build tree: generating them costs more than the
# benchmark. Each file its own tone, 128 kbit/s.
music=$build/bench-data/batch-mp3
files=60
mkdir -p "$music"
for i in $(seq 0 $((files - 1))); do
    f=$music/$(printf 'track%02d' "$i").mp3
    [ -f "$f" ] || ffmpeg -nostdin -y -v error -f lavfi \
        -i "sine=frequency=$((220 + i * 11)):duration=10" -ac 2 -ar 44100 -b:a 128k "$f"
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

measure() { # label files command...
    /usr/bin/python3 - "$@" <<'PY'
import resource, subprocess, sys, time
label, files, command = sys.argv[1], sys.argv[2], sys.argv[3:]
start = time.monotonic()
subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.monotonic() - start
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{label} wall {wall:.3f} cpu {r.ru_utime + r.ru_stime:.3f} minflt {r.ru_minflt} "
      f"rss {r.ru_maxrss / 1024:.1f} files {files}")
PY
}
db="$music/Thumbs Quillet Dialogs.db"

measure one 1 "$ravlo" render "$music/track00.mp3" --out-dir "$scratch/one" --jobs 1
# One process per file, the first ten files.
singles=10
mapfile -t first < <(printf '%s\n' "$music"/*.mp3 | head -n "$singles")
# shellcheck disable=SC2016 # expanded by the inner shell, from its arguments
measure single "$singles" bash -c 'ravlo=$1 png=$2; shift 2
    for f in "$@"; do "$ravlo" render "$f" -o "$png" >/dev/null 2>&1; done' \
    _ "$ravlo" "$scratch/single.png" "${first[@]}"
for jobs in 1 2; do
    measure "jobs$jobs" "$files" "$ravlo" render "$music" --out-dir "$scratch/out$jobs" \
        --jobs "$jobs"
    rm -f "$db"
    measure "jobs$jobs-db" "$files" "$ravlo" render "$music" --out-dir "$scratch/db$jobs" \
        --jobs "$jobs" --store-in-db
    entries=$("$ravlo" db list "$db" --json 2>/dev/null |
        /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["entry_count"])')
    echo "jobs$jobs-db-entries $entries"
    rm -f "$db"
done
echo "pictures $(find "$scratch/out2" -name '*.png' | wc -l)"
