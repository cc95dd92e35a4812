#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The database's cost per file as one folder grows: FILES short WAVs in one
# folder rendered by one `ravlo render --out-dir` batch three ways, decoding
# only, decoding and --store-in-db into a fresh database, and --use-db with
# every file in the database, each at 1/4, 1/2 and all of the files. Cost
# per file flat means the three sizes give one figure per mode. CPU time
# comes from getrusage of the child, so it holds on a shared machine. With
# BEFORE=path/to/ravlo the same runs are made with that program too, in the
# same run, for a before/after comparison.
#   tools/ravlo/bench/db-folder-run.sh [BUILD_DIR] [FILES]   (default build, 10000)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(realpath "${1:-$root/build}")
files=${2:-10000}
ravlo=${RAVLO:-$build/bin/ravlo}
[ -n "${RAVLO:-}" ] || cmake --build "$build" --target ravlo >/dev/null

# One short clip, copied under many names: decoding stays cheap, so what
# grows with the folder is the database's share.
clip=$build/bench-data/db-folder-clip.wav
mkdir -p "$(dirname "$clip")"
[ -f "$clip" ] || ffmpeg -nostdin -y -v error -f lavfi -i "sine=frequency=440:duration=0.3" \
    -ac 1 -ar 8000 "$clip"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

measure() { # label files command...
    /usr/bin/python3 - "$@" <<'PY'
import resource, subprocess, sys, time
label, files, command = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
start = time.monotonic()
subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.monotonic() - start
r = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = r.ru_utime + r.ru_stime
print(f"{label} files {files} wall {wall:.2f} cpu {cpu:.2f} cpu-ms-per-file {1000 * cpu / files:.3f}")
PY
}

run_all() { # label program
    local label=$1 program=$2
    for n in $((files / 4)) $((files / 2)) "$files"; do
        local folder=$scratch/lib-$n
        if [ ! -d "$folder" ]; then
            mkdir -p "$folder"
            for i in $(seq 1 "$n"); do cp "$clip" "$folder/clip$i.wav"; done
        fi
        rm -f "$folder/Thumbs Quillet Dialogs.db"
        measure "$label-decode" "$n" "$program" render "$folder" --out-dir "$scratch/o" --jobs 1 \
            --width 64 --height 16
        measure "$label-store" "$n" "$program" render "$folder" --out-dir "$scratch/o" --jobs 1 \
            --width 64 --height 16 --store-in-db
        measure "$label-use" "$n" "$program" render "$folder" --out-dir "$scratch/o" --jobs 1 \
            --width 64 --height 16 --use-db
    done
}

[ -z "${BEFORE:-}" ] || run_all before "$BEFORE"
run_all after "$ravlo"
