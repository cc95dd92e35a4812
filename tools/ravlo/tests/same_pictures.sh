#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# A picture is a function of its inputs: `ravlo render` over the bundled
# samples, at levels and sizes that take every drawing path, writes the same
# bytes whichever instruction set the hot loops run on (RAVLO_CPU_LEVEL holds
# them to a lower one), and the sample caches (`ravlo samples`) too. Given a
# second program (the same sources built by another compiler), its pictures
# and caches must equal the first one's as well.
# Usage: same_pictures.sh RAVLO SAMPLES_FOLDER SCRATCH [OTHER_RAVLO]
set -euo pipefail
ravlo=$1 samples=$2 scratch=$3 other=${4:-}

rm -rf "$scratch"
mkdir -p "$scratch"
failures=0

# Program $1 with RAVLO_CPU_LEVEL=$2 (empty: what the processor offers)
# writes everything into folder $3.
make_all() {
    local program=$1 level=$2 out=$3 sample name i
    mkdir -p "$out"
    for sample in "$samples"/*.mp3; do
        name=$(basename "$sample" .mp3)
        RAVLO_CPU_LEVEL=$level "$program" samples "$sample" -o "$out/$name.raw" >/dev/null
        i=0
        # Level and size; the drawing's threads, the device bitmap.
        for options in "" "--aa 1" "--aa 2.5 --width 301 --height 97" "--aa 16" \
            "--aa 7 --width 1000 --height 64 --threaded" "--device-bitmap" \
            "--aa 40 --width 160 --height 120"; do
            # shellcheck disable=SC2086 # the options are words
            RAVLO_CPU_LEVEL=$level "$program" render "$sample" -o "$out/$name-$i.png" \
                $options >/dev/null 2>&1
            i=$((i + 1))
        done
    done
}

# Every file of folder $1 equals its namesake in folder $2.
same() {
    local file
    for file in "$1"/*; do
        if ! cmp -s "$file" "$2/$(basename "$file")"; then
            echo "FAIL: $3: $(basename "$file") differs" >&2
            failures=$((failures + 1))
        fi
    done
}

make_all "$ravlo" "" "$scratch/native"
for level in level3 baseline; do
    make_all "$ravlo" "$level" "$scratch/$level"
    same "$scratch/native" "$scratch/$level" "$level against the processor's own level"
done
if [[ -n $other ]]; then
    make_all "$other" "" "$scratch/other"
    same "$scratch/native" "$scratch/other" "$other against $ravlo"
    make_all "$other" baseline "$scratch/other-baseline"
    same "$scratch/native" "$scratch/other-baseline" "$other at baseline against $ravlo"
fi
count=$(find "$scratch/native" -type f | wc -l)
if ((failures > 0)); then
    echo "same_pictures: $failures differences" >&2
    exit 1
fi
echo "same_pictures: $count pictures and caches alike${other:+ across both programs}"
