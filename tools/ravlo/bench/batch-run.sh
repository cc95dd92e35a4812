#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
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

measure_one() { # label files command...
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
lines=$scratch/lines
measure() { measure_one "$@" | tee -a "$lines"; }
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
# What two cores give this work at best on this machine: the library's two
# halves rendered by two independent processes side by side, against the
# same two one after the other. Nothing is shared between them, so a
# batch's 2-job gain is judged against this gain, measured in the same run.
halves=$build/bench-data/batch-halves
if [ ! -d "$halves" ]; then
    mkdir -p "$halves/a" "$halves/b"
    i=0
    for f in "$music"/*.mp3; do
        ln "$f" "$halves/$([ $((i % 2)) -eq 0 ] && echo a || echo b)/"
        i=$((i + 1))
    done
fi
/usr/bin/python3 - "$ravlo" "$halves" "$scratch" <<'PY' | tee -a "$lines"
import subprocess, sys, time
ravlo, halves, scratch = sys.argv[1:4]
def run(*halves_to_run):
    start = time.monotonic()
    children = [subprocess.Popen([ravlo, "render", f"{halves}/{h}", "--out-dir", f"{scratch}/half-{h}",
                                  "--jobs", "1"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                for h in halves_to_run]
    if any(child.wait() for child in children):
        sys.exit("a half failed")
    return time.monotonic() - start
after = run("a") + run("b")
beside = run("a", "b")
print(f"halves wall-one-after-other {after:.3f} wall-side-by-side {beside:.3f}")
PY

# The 2-job gain, by the wall clock: for the whole batch, and for what the
# batch costs beyond a batch of one file (start-up, the decoders loaded and
# one file), which a second worker cannot share.
/usr/bin/python3 - "$lines" <<'PY'
import sys
wall, halves = {}, None
for line in open(sys.argv[1]):
    f = line.split()
    if f[0] == "halves":
        halves = float(f[2]) / float(f[4])
    else:
        wall[f[0]] = float(f[2])
print(f"gain-two-processes {halves:.2f}")
for mode in ("", "-db"):
    one, w1, w2 = wall["one"], wall["jobs1" + mode], wall["jobs2" + mode]
    print(f"gain{mode or '-nodb'} whole {w1 / w2:.2f} beyond-one-file {(w1 - one) / (w2 - one):.2f}")
PY
