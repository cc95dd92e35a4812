# SPDX-License-Identifier: MIT

"""Runs RavloDemo on the X display given by the environment and checks its
window: it appears, stays up, and a close request ends the program with
status 0. Then, with an audio library that reports another version, the
program shows its message, opens no window and ends once the message is
closed. Usage: xvfb-check.py <path to RavloDemo> [audio file]"""
import os
import subprocess
import sys

from Xlib import display

# The window helpers shared with scripts/check-x11-window; the caller names
# their folder in PYTHONPATH (the CTest test does), so this file does not
# reach out of its own folder for them.
try:
    import x11window
except ImportError:
    sys.exit("xvfb-check.py: x11window not found; run with PYTHONPATH=<checkout>/scripts")

TITLE = "TRavlo Demo"


def refuses_another_library_version(screen):
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", LIBBASS_REPORT_VERSION="02040000")
    proc = subprocess.Popen(sys.argv[1:], env=env)
    try:
        # Start-up boxes carry the program's name.
        message = x11window.wait_for_window(screen, proc, "RavloDemo")
        if x11window.find(screen, TITLE, viewable=True) is not None:
            raise x11window.CheckFailed("the main window opened although the library was refused")
        x11window.close(screen, message)
        x11window.wait_for_end(proc, 1, "its version message was closed")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    print("xvfb-check: another library version refused, status 1")


def main():
    screen = display.Display()
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    try:
        x11window.check_window_lifetime(screen, sys.argv[1:], TITLE, env,
                                        lambda line: print("xvfb-check: " + line))
        refuses_another_library_version(screen)
    except x11window.CheckFailed as failure:
        print("xvfb-check: %s" % failure, file=sys.stderr)
        sys.exit(1)


main()
