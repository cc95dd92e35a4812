"""Runs RavloDemo on the X display given by the environment and checks its
window: it appears, stays up, and a close request ends the program with
status 0. Then, with an audio library that reports another version, the
program shows its message, opens no window and ends once the message is
closed. Usage: xvfb-check.py <path to RavloDemo> [audio file]"""
import os
import subprocess
import sys
import time

from Xlib import display

# The window helpers shared with scripts/close-x11-window; the caller names
# their folder in PYTHONPATH (the CTest test does), so this file does not
# reach out of its own folder for them.
try:
    import x11window
except ImportError:
    sys.exit("xvfb-check.py: x11window not found; run with PYTHONPATH=<checkout>/scripts")

TITLE = "TRavlo Demo"


def fail(message, proc=None):
    print("xvfb-check: " + message, file=sys.stderr)
    if proc is not None and proc.poll() is None:
        proc.kill()
    sys.exit(1)


def find_window(screen, title=TITLE):
    return x11window.find(screen, title, viewable=True)


def wait_for_window(screen, proc, title):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            fail("the program ended before %r opened (status %d)" % (title, proc.returncode))
        window = find_window(screen, title)
        if window is not None:
            return window
        time.sleep(0.2)
    fail("no window titled %r appeared" % title, proc)


def close_window(screen, window):
    """What a window manager sends when the user closes the window."""
    x11window.close(screen, window)


def wait_for_end(proc, expected, what):
    try:
        status = proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        fail("the program did not end after %s" % what, proc)
    if status != expected:
        fail("the program ended with status %d after %s" % (status, what))


def refuses_another_library_version(screen):
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", LIBBASS_REPORT_VERSION="02040000")
    proc = subprocess.Popen(sys.argv[1:], env=env)
    message = wait_for_window(screen, proc, "Error")
    if find_window(screen) is not None:
        fail("the main window opened although the library was refused", proc)
    close_window(screen, message)
    wait_for_end(proc, 1, "its version message was closed")
    print("xvfb-check: another library version refused, status 1")


def main():
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen(sys.argv[1:], env=env)
    screen = display.Display()

    window = wait_for_window(screen, proc, TITLE)
    geometry = window.get_geometry()
    print("xvfb-check: window %dx%d open" % (geometry.width, geometry.height))

    time.sleep(3)
    if proc.poll() is not None:
        fail("the program ended on its own (status %d)" % proc.returncode)
    if find_window(screen) is None:
        fail("the window went away on its own", proc)

    close_window(screen, window)
    wait_for_end(proc, 0, "its window was closed")
    print("xvfb-check: closed, status 0")

    refuses_another_library_version(screen)


main()
