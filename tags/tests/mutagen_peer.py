# SPDX-License-Identifier: MIT

"""Independent peer for the tag tests: mutagen writes tags and reads ours.

  mutagen_peer.py write VERSION FILE   adds a tag to FILE, prints its frames
  mutagen_peer.py read FILE            prints the frames mutagen finds

Frames are printed as a JSON list of [identifier, payload hex], sorted;
frames mutagen does not know are printed from their raw bytes.
"""
import json
import struct
import sys

from mutagen.id3 import ID3, APIC, COMM, PRIV, TIT2, TPE1, TXXX


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def frames_of(tags):
    out = []
    for frame in tags.values():
        out.append([frame.FrameID, frame._writeData().hex()])
    for raw in tags.unknown_frames:
        out.append([raw[:4].decode("latin-1"), raw[10:].hex()])
    return sorted(out)


def write(version, name):
    # Start from a tag of the same version with a frame mutagen does not
    # know, so that mutagen carries it over as an unknown frame.
    payload = b"unknown \xff\x00\xe0 payload"
    size = struct.pack(">I", len(payload)) if version == 3 else syncsafe(len(payload))
    frame = b"XYZW" + size + b"\x00\x00" + payload
    body = frame + b"\x00" * 32
    with open(name, "rb") as f:
        audio = f.read()
    with open(name, "wb") as f:
        f.write(b"ID3" + bytes([version, 0, 0]) + syncsafe(len(body)) + body + audio)
    tags = ID3(name, translate=False)
    tags.add(TIT2(encoding=1, text="Title \u00e9"))
    tags.add(TPE1(encoding=0, text="Artist"))
    tags.add(TXXX(encoding=1, desc="key", text="value"))
    tags.add(COMM(encoding=0, lang="eng", desc="", text="comment"))
    tags.add(PRIV(owner="ravlo", data=bytes(range(256)) + b"\xff\xff\xe0\x00\xff"))
    tags.add(APIC(encoding=0, mime="image/png", type=3, desc="", data=b"\x89PNG" + bytes(300)))
    tags.save(name, v2_version=version, padding=lambda info: 333)
    print(json.dumps(frames_of(ID3(name, translate=False))))


def read(name):
    tags = ID3(name, translate=False)
    print(json.dumps({"version": list(tags.version), "frames": frames_of(tags)}))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(int(sys.argv[2]), sys.argv[3])
    else:
        read(sys.argv[2])
