#!/usr/bin/env python3
# SPDX-License-Identifier: MIT

"""Runs every example of the manual pages, after checking that each is one of
the README's, line for line (the README names the programs by their place in
the build tree, build/bin/, where a manual names them by their bare name).

The command-line examples run in a scratch folder on copies of the repo's
samples, the library examples in a small library made there. Examples naming the shared
mounts of several machines (/srv/music, /music) are run by the test of those
recipes, not here.

A desktop program's example runs the program through a stand-in of the same
name (gui_example.py) that checks its window appears and answers, then
closes it; the example passes when that check does. An example that names
no display runs under its own virtual X server (Xvfb), where the window is
looked for by its title.

Usage: manual_examples.py README MANUAL_DIR BIN_DIR SAMPLES_DIR SCRATCH
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

# Each desktop program with its window's title.
GUI_PROGRAMS = {"RavloDemo": "TRavlo Demo", "QuilletTester": "Quillet Dialogs Tester"}
COMMAND_TIMEOUT_SECONDS = 120
HERE = Path(__file__).resolve().parent


def blocks(lines, start, end):
    """The fenced blocks among lines, each a list of its lines."""
    found, current = [], None
    for line in lines:
        if current is None and start.fullmatch(line):
            current = []
        elif current is not None and end.fullmatch(line):
            found.append(current)
            current = None
        elif current is not None:
            current.append(line)
    return found


def readme_blocks(readme):
    lines = [line.replace("build/bin/", "") for line in readme.read_text().splitlines()]
    return blocks(lines, re.compile(r"```sh"), re.compile(r"```"))


def manual_examples(source):
    lines = source.read_text().splitlines()
    section = []
    for line in lines[lines.index("# EXAMPLES") + 1:]:
        if line.startswith("# "):
            break
        section.append(line)
    fence = re.compile(r"\s*```")
    return blocks(section, fence, fence)


def inside(block, candidates):
    for candidate in candidates:
        for at in range(len(candidate) - len(block) + 1):
            if candidate[at:at + len(block)] == block:
                return True
    return False


def commands(block):
    """A block's lines joined into commands: a line ending in a pipe or a
    backslash goes on in the next."""
    result, current = [], ""
    for line in block:
        current += line + "\n"
        if not re.search(r"(\||\\)\s*$", line):
            result.append(current.rstrip("\n"))
            current = ""
    if current:
        result.append(current.rstrip("\n"))
    return result


def make_fixtures(scratch, samples):
    """The files the examples name: samples/, song.mp3 and picture.bin in the
    working folder; a library of album folders in ~/Music."""
    work, home = scratch / "work", scratch / "home"
    (work / "samples").mkdir(parents=True)
    for name in ("tagged.mp3", "ravlo-demo.mp3"):
        shutil.copy(samples / name, work / "samples" / name)
    shutil.copy(samples / "ravlo-demo.mp3", work / "song.mp3")
    (work / "picture.bin").write_bytes(bytes(range(256)) * 4)
    music = home / "Music"
    flac = scratch / "sample.flac"
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", samples / "ravlo-demo.mp3",
                    "-t", "3", flac], check=True)
    for relative in ("Artist/Album/01.flac", "Artist/Album/02.mp3", "Jazz/Trio/01.mp3",
                     "Jazz/Trio/02.flac", "Live/set.flac", "Air/Moon/01.mp3"):
        target = music / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(samples / "tagged.mp3" if relative.endswith(".mp3") else flac, target)
    (music / "last-run").touch()
    old = time.time() - 3600
    os.utime(music / "last-run", (old, old))
    return work, home


def promised(comment, cwd, home):
    """A trailing comment naming a picture (or a folder, with "...") is a
    promise the run must keep."""
    match = re.search(r"#\s*(\S+)$", comment)
    if not match or "/" not in match.group(1):
        return None
    path = match.group(1).replace("~", str(home), 1)
    if path.endswith("/..."):
        folder = cwd / path[:-4]
        return folder if folder.is_dir() and any(folder.iterdir()) else f"{folder} (with files)"
    target = cwd / path
    return target if target.is_file() else str(target)


def make_stand_ins(scratch, bin_dir):
    """A folder of stand-ins for the desktop programs, first in the examples'
    PATH, so that however an example starts one (also through xvfb-run) the
    window check runs in its place."""
    folder = scratch / "stand-ins"
    folder.mkdir()
    for program, title in GUI_PROGRAMS.items():
        stand_in = folder / program
        stand_in.write_text(f"#!/bin/sh\nexec /usr/bin/python3 '{HERE / 'gui_example.py'}' "
                            f"'{title}' '{bin_dir / program}' \"$@\"\n")
        stand_in.chmod(0o755)
    return folder


def run_gui(command, cwd, env):
    if command.startswith("xvfb-run") and not shutil.which("xvfb-run"):
        print(f"  skipped (no xvfb-run): {command}")
        return True
    argv = ["bash", "-c", command]
    if "QT_QPA_PLATFORM" not in command and not command.startswith("xvfb-run"):
        if shutil.which("xvfb-run"):
            argv = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"] + argv
        else:
            env = dict(env, QT_QPA_PLATFORM="offscreen")
    process = subprocess.Popen(argv, cwd=cwd, env=env, start_new_session=True)
    try:
        return process.wait(timeout=COMMAND_TIMEOUT_SECONDS) == 0
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        return False


def main():
    readme, manual_dir, bin_dir, samples, scratch = (Path(a).resolve() for a in sys.argv[1:6])
    if not shutil.which("ffmpeg"):
        print("SKIP: ffmpeg, which makes the library's FLAC files, is not installed")
        return 77
    shutil.rmtree(scratch, ignore_errors=True)
    work, home = make_fixtures(scratch, samples)
    stand_ins = make_stand_ins(scratch, bin_dir)
    scripts = readme.parent / "scripts"  # the window helpers, x11window.py
    env = dict(os.environ, HOME=str(home), PATH=f"{stand_ins}:{bin_dir}:{os.environ['PATH']}",
               XDG_DATA_HOME=str(home / ".local/share"), XDG_CONFIG_HOME=str(home / ".config"),
               PYTHONPATH=str(scripts))
    env.pop("QT_QPA_PLATFORM", None)
    runtime = scratch / "runtime"
    runtime.mkdir(mode=0o700)
    env["XDG_RUNTIME_DIR"] = str(runtime)
    known = readme_blocks(readme)
    failures, ran = [], 0
    for source in sorted(manual_dir.glob("*.1.scd")):
        examples = manual_examples(source)
        if not examples:
            failures.append(f"{source.name}: no examples")
        for block in examples:
            if not inside(block, known):
                failures.append(f"{source.name}: not among the README's examples:\n  "
                                + "\n  ".join(block))
                continue
            cwd = work
            for command in commands(block):
                if "/srv/music" in command or "cd /music" in command:
                    print(f"  run by ravlo_several_machines: {command.splitlines()[0]} ...")
                    continue
                ran += 1
                print(f"{source.name}: {command}", flush=True)
                program = command.split()[-1] if command.startswith(("xvfb-run", "QT_QPA")) \
                    else command.split()[0]
                if program in GUI_PROGRAMS:
                    if not run_gui(command, cwd, env):
                        failures.append(f"{command}: its window did not appear and answer")
                    continue
                result = subprocess.run(["bash", "-c", command], cwd=cwd, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        timeout=COMMAND_TIMEOUT_SECONDS, text=True)
                if result.returncode != 0:
                    failures.append(f"{command}: exit {result.returncode}\n{result.stdout}")
                    continue
                change = re.match(r"cd (\S+) &&", command)
                if change:
                    cwd = Path(change.group(1).replace("~", str(home), 1))
                kept = promised(command, cwd, home)
                if isinstance(kept, str):
                    failures.append(f"{command}: {kept} is missing")
    shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    print(f"{ran} examples run, {len(failures)} failed")
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
