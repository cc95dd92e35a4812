#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Runs the README's two recipes for spreading a library over machines, as
# written there, on this one machine:
#  - the GNU parallel line, with two local job slots ("-S 2/:") standing in
#    for the ssh hosts; its pictures must equal, byte for byte, those of one
#    `ravlo render` over a pristine copy of the same library;
#  - the Kubernetes Job's shell line once per completion index; the shares
#    must cover every album folder exactly once, and their pictures too must
#    equal the single run's.
# Only the hosts and the mount points are replaced.
# Usage: several_machines.sh RAVLO README SCRATCH
set -euo pipefail
ravlo=$1 readme=$2 scratch=$3

for tool in parallel ffmpeg; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is not installed (scripts/install-deps installs it)" >&2
        exit 1
    fi
done

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The ```sh block of the README holding a pattern, as one shell text.
readme_block() {
    awk -v pattern="$1" '
        /^```sh$/ { inside = 1; text = ""; next }
        /^```$/ && inside { inside = 0; if (index(text, pattern)) { printf "%s", text; exit } next }
        inside { text = text $0 "\n" }' "$readme"
}

rm -rf "$scratch"
mkdir -p "$scratch/bin" "$scratch/home"
ln -s "$(realpath "$ravlo")" "$scratch/bin/ravlo"
export PATH="$scratch/bin:$PATH" HOME="$scratch/home" LC_ALL=C

# A library of 26 album folders under 9 artists, one album with disc
# folders, every file a different tone so no two pictures are alike. More
# than the 20 folders a parallel job takes, so both slots get work.
pristine=$scratch/pristine
album=0
for artist in Air Bach Coltrane Dvorak Evans Faure Gould Holst Ives; do
    for number in 1 2 3; do
        ((album < 26)) || break
        dir=$pristine/$artist/Album$number
        mkdir -p "$dir"
        frequency=$((220 + album * 37))
        ffmpeg -nostdin -loglevel error -f lavfi \
            -i "sine=frequency=$frequency:duration=1" -ac 2 "$dir/01.mp3"
        album=$((album + 1))
    done
done
mkdir -p "$pristine/Air/Album1/CD2"
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=1500:duration=1" -ac 2 \
    "$pristine/Air/Album1/CD2/01.flac"
cp "$pristine/Bach/Album2/01.mp3" "$pristine/Bach/Album2/02 second.mp3"

# The reference: one run over the whole library.
(cd "$pristine" && ravlo render . --out-dir "$scratch/reference" 2>"$scratch/reference.log") ||
    fail "the single run failed: $(cat "$scratch/reference.log")"
(cd "$scratch/reference" && find . -type f | sort) >"$scratch/reference.list"
pictures=$(wc -l <"$scratch/reference.list")
((pictures == 28)) || fail "the single run drew $pictures pictures, not 28"

same_pictures() { # folder, what
    local list
    list=$( (cd "$1" && find . -type f | sort))
    [[ $list == "$(cat "$scratch/reference.list")" ]] ||
        fail "$2 drew other pictures: $(diff <(echo "$list") "$scratch/reference.list" || true)"
    while read -r picture; do
        cmp -s "$1/$picture" "$scratch/reference/$picture" ||
            fail "$2: $picture differs from the single run's"
    done <"$scratch/reference.list"
}

# GNU parallel, two local slots for the hosts.
command=$(readme_block "parallel --pipe")
[[ $command == *"-S host1,host2,host3"* ]] || fail "no parallel line over host1..3 in the README"
cp -a "$pristine" "$scratch/srv-music"
command=${command//-S host1,host2,host3/-S 2/:}
command=${command//\/srv\/music/$scratch/srv-music}
command=${command//\/srv\/waves/$scratch/srv-waves}
bash -c "$command" >"$scratch/parallel.log" 2>&1 ||
    fail "the parallel line failed: $(cat "$scratch/parallel.log")"
jobs=$(grep -cE "^rendered [0-9]+, " "$scratch/parallel.log" || true)
((jobs == 2)) || fail "parallel ran $jobs ravlo jobs, not 2: $(cat "$scratch/parallel.log")"
same_pictures "$scratch/srv-waves" "the parallel line"

# The Kubernetes indexed Job: every index's pod in turn, each with an output
# folder of its own so that the shares can be told apart.
line=$(readme_block "JOB_COMPLETION_INDEX")
[[ $line == *"cd /music "* && $line == *"--out-dir /waves "* ]] ||
    fail "no Job line over /music and /waves in the README"
completions=$(sed -n 's/.*awk -v n=\([0-9]*\) .*/\1/p' <<<"$line")
[[ $completions == 8 ]] || fail "the Job line does not split 8 ways"
cp -a "$pristine" "$scratch/music"
line=${line//cd \/music /cd $scratch/music }
for ((index = 0; index < completions; index++)); do
    share=${line//--out-dir \/waves /--out-dir $scratch/waves/$index }
    JOB_COMPLETION_INDEX=$index bash -c "$share" >"$scratch/job-$index.log" 2>&1 ||
        fail "index $index failed: $(cat "$scratch/job-$index.log")"
done
# Each album folder in one share only, and all of them in some share.
for ((index = 0; index < completions; index++)); do
    [[ -d $scratch/waves/$index ]] || fail "index $index drew nothing"
    (cd "$scratch/waves/$index" && find . -mindepth 2 -maxdepth 2 -type d)
done | sort >"$scratch/shares.list"
(cd "$pristine" && find . -mindepth 2 -maxdepth 2 -type d | sort) >"$scratch/albums.list"
duplicates=$(uniq -d "$scratch/shares.list")
[[ -z $duplicates ]] || fail "album folders in more than one share: $duplicates"
cmp -s "$scratch/shares.list" "$scratch/albums.list" ||
    fail "the shares do not cover the library: $(diff "$scratch/shares.list" "$scratch/albums.list" || true)"
mkdir "$scratch/waves-all"
for ((index = 0; index < completions; index++)); do
    cp -a "$scratch/waves/$index/." "$scratch/waves-all/"
done
same_pictures "$scratch/waves-all" "the Job's shares"

rm -rf "$scratch"
echo "several machines: parallel over 2 slots and $completions Job indexes match one run"
