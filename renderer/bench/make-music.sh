#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Makes a music-like test file with sox and lame: plucked arpeggios over a
# four-chord progression, a kick drum on every beat and a bass line, in
# sections of different loudness with a fade in and out.
#   make-music.sh OUT.mp3 [SECONDS]   (default 300)
set -euo pipefail
out=$(realpath -m "$1")
seconds=${2:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

rate=44100
note() { # file seconds freq
    sox -n -r $rate -c 2 "$1" synth "$2" pluck "$3" fade 0 "$2" "$(awk -v d="$2" 'BEGIN { print d * 0.8 }')" 2>/dev/null
}

# One bar per chord: eight plucked notes of 0.25 s.
chords=("261.63 329.63 392.00 523.25" "220.00 261.63 329.63 440.00"
        "174.61 220.00 261.63 349.23" "196.00 246.94 293.66 392.00")
bass=(65.41 55.00 87.31 98.00)
for c in 0 1 2 3; do
    read -r -a f <<<"${chords[$c]}"
    parts=()
    for i in 0 1 2 3 4 5 6 7; do
        note "n$c$i.wav" 0.25 "${f[$((i % 4))]}"
        parts+=("n$c$i.wav")
    done
    sox "${parts[@]}" "arp$c.wav"
    sox -n -r $rate -c 2 "bass$c.wav" synth 2 sawtooth "${bass[$c]}" lowpass 300 \
        fade 0.01 2 0.3 vol 0.5
    sox -m "arp$c.wav" "bass$c.wav" "bar$c.wav"
done
sox bar0.wav bar1.wav bar2.wav bar3.wav loop.wav # 8 s

# Kick: a short falling sine on every beat (0.5 s).
sox -n -r $rate -c 2 kick1.wav synth 0.5 sine 120-40 fade 0 0.5 0.45 vol 0.9
sox kick1.wav kick1.wav kick1.wav kick1.wav kick1.wav kick1.wav kick1.wav kick1.wav \
    kick1.wav kick1.wav kick1.wav kick1.wav kick1.wav kick1.wav kick1.wav kick1.wav kicks.wav

# Sections of 16 s at different loudness; the drums come and go.
volumes=(0.15 0.35 0.6 0.9 1.0 0.7 0.25 0.5 0.95 1.0 0.8 0.4)
sections=()
total=0
i=0
while [ "$total" -lt "$seconds" ]; do
    v=${volumes[$((i % ${#volumes[@]}))]}
    sox loop.wav loop.wav "sec$i-music.wav"
    if [ $((i % 3)) -ne 0 ]; then
        sox -m "sec$i-music.wav" kicks.wav "sec$i-mixed.wav"
    else
        cp "sec$i-music.wav" "sec$i-mixed.wav"
    fi
    sox "sec$i-mixed.wav" "sec$i.wav" vol "$v"
    sections+=("sec$i.wav")
    total=$((total + 16))
    i=$((i + 1))
done
sox "${sections[@]}" song.wav trim 0 "$seconds" fade 3 "$seconds" 6 norm -1
lame --quiet -b 192 song.wav "$out"
