"""Runs RavloDemo on the X display given by the environment and checks its
window: it appears, stays up, and a close request ends the program with
status 0. Usage: xvfb-check.py <path to RavloDemo> [audio file]"""
import os
import subprocess
import sys
import time

from Xlib import X, display, protocol

TITLE = "TRavlo Demo"


def fail(message, proc=None):
    print("xvfb-check: " + message, file=sys.stderr)
    if proc is not None and proc.poll() is None:
        proc.kill()
    sys.exit(1)


def window_title(screen, window):
    try:
        name = window.get_full_text_property(
            screen.intern_atom("_NET_WM_NAME"), screen.intern_atom("UTF8_STRING"))
        return name or window.get_wm_name()
    except Exception:
        return None


def find_window(screen):
    for window in screen.screen().root.query_tree().children:
        if window_title(screen, window) == TITLE and window.get_attributes().map_state == X.IsViewable:
            return window
    return None


def main():
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen(sys.argv[1:], env=env)
    screen = display.Display()

    window = None
    deadline = time.monotonic() + 30
    while window is None and time.monotonic() < deadline:
        if proc.poll() is not None:
            fail("the program ended before its window opened (status %d)" % proc.returncode)
        window = find_window(screen)
        time.sleep(0.2)
    if window is None:
        fail("no window titled %r appeared" % TITLE, proc)
    geometry = window.get_geometry()
    print("xvfb-check: window %dx%d open" % (geometry.width, geometry.height))

    time.sleep(3)
    if proc.poll() is not None:
        fail("the program ended on its own (status %d)" % proc.returncode)
    if find_window(screen) is None:
        fail("the window went away on its own", proc)

    # What a window manager sends when the user closes the window.
    protocols = screen.intern_atom("WM_PROTOCOLS")
    delete = screen.intern_atom("WM_DELETE_WINDOW")
    window.send_event(protocol.event.ClientMessage(
        window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])))
    screen.flush()
    try:
        status = proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        fail("the program did not end after its window was closed", proc)
    if status != 0:
        fail("the program ended with status %d" % status)
    print("xvfb-check: closed, status 0")


main()
