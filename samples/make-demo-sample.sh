#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Rebuilds samples/ravlo-demo.mp3, the sample RavloDemo offers on first start:
# fifteen seconds of a plucked melody (left) over a bass line (right), with a
# swell and a fade so the waveform has a shape to show. Synthesised here,
# encoded by LAME at 96 kbit/s, without any tag (the first render adds one).
# Usage: samples/make-demo-sample.sh
set -euo pipefail
cd "$(dirname "$0")"
wav=$(mktemp --suffix=.wav)
trap 'rm -f "$wav"' EXIT
/usr/bin/python3 - "$wav" <<'PY'
import math, struct, sys, wave

rate = 44100
seconds = 15.0
beat = 0.25
# Semitones above A3 (220 Hz); None is a rest.
melody = [12, 15, 19, 24, 22, 19, 15, 17, 19, None, 17, 15, 14, 12, 10, 12,
          15, 19, 22, 27, 26, 22, 19, 20, 22, None, 24, 22, 19, 17, 15, None]
bass = [0, 0, 7, 7, 5, 5, 3, 3]

def pluck(t, freq):
    # A few harmonics, fading faster as they go up.
    return sum(math.sin(2 * math.pi * freq * h * t) * math.exp(-t * (3 + 2 * h)) / h
               for h in (1, 2, 3))

frames = []
for i in range(int(rate * seconds)):
    t = i / rate
    # Swell over the first third, hold, fade out over the last quarter.
    shape = min(1.0, 0.35 + t / 5.0) * min(1.0, (seconds - t) / 3.75)
    step = int(t / beat)
    note = melody[step % len(melody)]
    left = 0.0 if note is None else pluck(t - step * beat, 220 * 2 ** (note / 12))
    bar = int(t / (beat * 4))
    bass_freq = 55 * 2 ** (bass[bar % len(bass)] / 12)
    right = 0.8 * pluck(t - bar * beat * 4, bass_freq) + 0.25 * left
    frames.append(struct.pack('<hh', int(32767 * 0.7 * shape * max(-1, min(1, left))),
                              int(32767 * 0.7 * shape * max(-1, min(1, right)))))
with wave.open(sys.argv[1], 'wb') as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(rate)
    out.writeframes(b''.join(frames))
PY
lame --quiet -b 96 --noreplaygain -t "$wav" ravlo-demo.mp3
