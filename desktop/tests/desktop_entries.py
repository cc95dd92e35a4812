#!/usr/bin/env python3
# SPDX-License-Identifier: MIT

"""Checks the menu entries as a desktop uses them: desktop-file-validate
accepts each; Exec and TryExec name programs the build makes; every icon
size is drawn at its size and the SVG is there; the AppStream metadata
launches the entry and names its icon; and RavloDemo's entry opens exactly
the audio types the library decodes: each MIME type it lists has a file
name pattern among the decodable extensions, and each decodable extension
that the system's MIME database knows has one of its types listed.

Usage: desktop_entries.py DESKTOP_SOURCE_DIR BUILD_SHARE_DIR BIN_DIR
"""
import configparser
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

SIZES = (16, 32, 48, 64, 128, 256)
MIME_DATABASE = Path("/usr/share/mime/packages/freedesktop.org.xml")
MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"


def png_size(path):
    header = path.read_bytes()[:24]
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", header[16:24])


def decodable_extensions(source):
    text = (source / "completion" / "ravlo.bash").read_text()
    return set(re.search(r'_ravlo_audio_extensions="([^"]*)"', text).group(1).split())


def mime_globs():
    """type -> extensions of its simple "*.ext" patterns, aliases included."""
    globs = {}
    for mime in ET.parse(MIME_DATABASE).getroot():
        names = [mime.get("type")] + [a.get("type") for a in mime.findall(MIME_NS + "alias")]
        extensions = set()
        for glob in mime.findall(MIME_NS + "glob"):
            match = re.fullmatch(r"\*\.([A-Za-z0-9]+)", glob.get("pattern"))
            if match:
                extensions.add(match.group(1).lower())
        for name in names:
            globs.setdefault(name, set()).update(extensions)
    return globs


def check_mime_types(listed, extensions, failures):
    globs = mime_globs()
    for mime in listed:
        if not globs.get(mime, set()) & extensions:
            failures.append(f"MimeType {mime} has no decodable extension "
                            f"({sorted(globs.get(mime, []))})")
    for extension in sorted(extensions):
        types = {mime for mime, exts in globs.items() if extension in exts}
        if types and not types & set(listed):
            failures.append(f".{extension} files ({sorted(types)}) are not in MimeType")


def main():
    source, share, bin_dir = (Path(a) for a in sys.argv[1:4])
    if not shutil.which("desktop-file-validate"):
        print("FAIL: desktop-file-validate (desktop-file-utils) is not installed"
              " (scripts/install-deps installs it)", file=sys.stderr)
        return 1
    failures = []
    entries = sorted((source / "entries").glob("*.desktop"))
    if len(entries) != 2:
        failures.append(f"expected two entries, found {[e.name for e in entries]}")
    for entry in entries:
        app_id = entry.name.removesuffix(".desktop")
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        if result.returncode != 0 or result.stdout.strip():
            failures.append(f"{entry.name}: {result.stdout}{result.stderr}")
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry)
        fields = parser["Desktop Entry"]
        program = fields["Exec"].split()[0]
        for key in ("TryExec",):
            if fields.get(key) != program:
                failures.append(f"{entry.name}: {key} is not {program}")
        if not (bin_dir / program).is_file():
            failures.append(f"{entry.name}: Exec names {program}, which the build does not make")
        if fields["Icon"] != app_id:
            failures.append(f"{entry.name}: Icon {fields['Icon']} is not named by the entry's id")
        if not (source / "icons" / f"{app_id}.svg").is_file():
            failures.append(f"{entry.name}: no scalable icon")
        for size in SIZES:
            png = share / "icons" / "hicolor" / f"{size}x{size}" / "apps" / f"{app_id}.png"
            if not png.is_file() or png_size(png) != (size, size):
                failures.append(f"{png}: missing or not {size}x{size}")
        metainfo = ET.parse(source / "metainfo" / f"{app_id}.metainfo.xml").getroot()
        if metainfo.findtext("id") != app_id or \
                metainfo.findtext("launchable") != entry.name or \
                metainfo.findtext("icon") != app_id:
            failures.append(f"{app_id}.metainfo.xml: id, launchable or icon is not the entry's")
        if program == "RavloDemo":
            if fields["Exec"] != "RavloDemo %f":
                failures.append(f"{entry.name}: Exec does not take one file (%f)")
            listed = [m for m in fields["MimeType"].split(";") if m]
            if MIME_DATABASE.is_file():
                check_mime_types(listed, decodable_extensions(source), failures)
            else:
                print(f"no {MIME_DATABASE}: MIME types not compared with the extensions")
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    print(f"{len(entries)} entries checked, {len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
