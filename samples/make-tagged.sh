#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Rebuilds samples/tagged.mp3: one second of a 440 Hz tone encoded by
# ffmpeg/LAME, tagged by mutagen (ID3v2.3 text frames), then given a
# compressed private frame by ravlo itself. Usage: samples/make-tagged.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")"
build=${1:-../build}
ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=f=440:d=1 -ac 1 -ar 22050 \
    -b:a 32k -map_metadata -1 -write_xing 0 -id3v2_version 0 tagged.mp3
/usr/bin/python3 - <<'PY'
from mutagen.id3 import ID3, TIT2, TPE1, COMM
tags = ID3()
tags.add(TIT2(encoding=0, text="Tone 440"))
tags.add(TPE1(encoding=1, text="Ravlo samples"))
tags.add(COMM(encoding=0, lang="eng", desc="", text="A sample for ravlo tag dump"))
tags.save("tagged.mp3", v2_version=3, padding=lambda info: 64)
PY
head -c 2000 /dev/zero | tr '\0' 'S' > sesc.bin
"$build/bin/ravlo" tag set tagged.mp3 SESC --data-file sesc.bin --compress
rm sesc.bin
