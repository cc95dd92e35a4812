#!/usr/bin/python3
# SPDX-License-Identifier: MIT

"""Stands in for a desktop program in the manuals' examples: runs the real
one and checks that its window appears and answers, then ends it the way a
user would and exits with its status.

On an X display the window is looked for by its title and sent a window
manager's close request. Under Qt's offscreen platform nothing is shown to
look for: the program takes termination requests once its window is shown
(its caught signals say so), and one such request must close the window and
end the program with status 0. Either way the program ending first, or not
getting there within the limit, fails.

Usage: gui_example.py TITLE PROGRAM [ARGUMENT...]"""
import os
import signal
import subprocess
import sys
import time

import x11window

# How long a start may take before it counts as a hang; a limit, not a wait.
LIMIT_SECONDS = 60


def catches_termination(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)) != 0
    except OSError:
        pass
    return False


def check_offscreen(proc):
    deadline = time.monotonic() + LIMIT_SECONDS
    while not catches_termination(proc.pid):
        if proc.poll() is not None:
            raise x11window.CheckFailed("the program ended before its window was up (status %d)"
                                        % proc.returncode)
        if time.monotonic() > deadline:
            raise x11window.CheckFailed("the window was not up within %d s" % LIMIT_SECONDS)
        time.sleep(0.05)
    proc.send_signal(signal.SIGTERM)
    x11window.wait_for_end(proc, 0, "it was asked to close", LIMIT_SECONDS)


def check_x11(proc, title):
    from Xlib import display
    disp = display.Display()
    window = x11window.wait_for_window(disp, proc, title, LIMIT_SECONDS)
    x11window.close(disp, window)
    x11window.wait_for_end(proc, 0, "its window was closed", LIMIT_SECONDS)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    title, argv = sys.argv[1], sys.argv[2:]
    offscreen = os.environ.get("QT_QPA_PLATFORM") == "offscreen" or "DISPLAY" not in os.environ
    proc = subprocess.Popen(argv)
    try:
        if offscreen:
            check_offscreen(proc)
        else:
            check_x11(proc, title)
    except x11window.CheckFailed as failure:
        print("gui_example: %s: %s" % (os.path.basename(argv[0]), failure), file=sys.stderr)
        return 1
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    print("gui_example: %s: window up, closed on request, status 0"
          % os.path.basename(argv[0]), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
