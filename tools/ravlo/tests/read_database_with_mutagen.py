# SPDX-License-Identifier: MIT

"""Reads a thumbnail database file with mutagen, an independent ID3 reader,
and prints what it found as JSON: the tag version and, for every frame in
file order, its identifier, the format flags of its raw header, and its data
as mutagen decodes it (decompressed when the frame says so).

Usage: read_database_with_mutagen.py DBFILE
"""
import json
import sys

import mutagen.id3 as id3
from mutagen.id3._frames import BinaryFrame


def opaque_frame(frame_id):
    # Frames of this kind repeat; a key per object keeps every one of them.
    return type(frame_id, (BinaryFrame,), {"HashKey": property(lambda self: "%s:%d" % (frame_id, id(self)))})


def main(path):
    raw = id3.ID3(path)  # unknown frames stay raw: header and stored bytes
    ids = [bytes(f[:4]).decode("ascii") for f in raw.unknown_frames]
    known = dict(id3.Frames)
    known.update({i: opaque_frame(i) for i in set(ids)})
    decoded = id3.ID3(path, known_frames=known)
    frames = list(decoded.values())
    out = {
        "version": list(decoded.version),
        "frames": [
            {
                "id": f.FrameID,
                "raw_flags": int.from_bytes(bytes(r[8:10]), "big"),
                "data_hex": bytes(f.data).hex(),
            }
            for f, r in zip(frames, raw.unknown_frames)
        ],
    }
    if [f["id"] for f in out["frames"]] != ids:
        raise SystemExit("frame order differs between the two readings")
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
