# SPDX-License-Identifier: MIT

"""Drives one RavloDemo on the X display given by the environment: opens the
file named, switches to the threaded TBitmap32 page, presses Process and
prints the seconds until the caption reports the picture drawn.
Usage: demo-first-render.py <RavloDemo> <audio file> <CPUs for taskset>"""
import os
import subprocess
import sys
import time

from Xlib import display

import x11window

TITLE = "TRavlo Demo"
DONE = "Drawing 100%"


def key(window, *keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window.id)], check=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def main():
    program, audio, cpus = sys.argv[1:4]
    screen = display.Display()
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen(["taskset", "-c", cpus, program, audio], env=env,
                            stdout=subprocess.DEVNULL)
    try:
        window = x11window.wait_for_window(screen, proc, TITLE)
        key(window, "alt+t")
        start = time.monotonic()
        key(window, "alt+p")
        deadline = start + 120
        seen = ""
        while time.monotonic() < deadline:
            seen = x11window.title_of(screen, window) or ""
            if seen == DONE:
                print("%.3f" % (time.monotonic() - start))
                return
            time.sleep(0.005)
        sys.exit("demo-first-render: the caption stayed at '%s'" % seen)
    finally:
        proc.kill()
        proc.wait()


main()
