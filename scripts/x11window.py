# SPDX-License-Identifier: MIT

"""Finding an X11 window by its title, closing it as a window manager's
close button does (WM_DELETE_WINDOW), and the check every program gets under
a real X server: its window opens, stays up, and closing it ends the program
cleanly. Shared by scripts/check-x11-window (QuilletTester) and
demo/app/tests/xvfb-check.py (RavloDemo)."""
import subprocess
import time

from Xlib import X, protocol


def title_of(disp, window):
    for atom in (disp.intern_atom("_NET_WM_NAME"), X.NONE):
        try:
            if atom == X.NONE:
                name = window.get_wm_name()
            else:
                prop = window.get_full_property(atom, disp.intern_atom("UTF8_STRING"))
                name = prop.value.decode("utf-8") if prop else None
        except Exception:
            name = None
        if name:
            return name if isinstance(name, str) else name.decode("latin-1")
    return None


def _viewable(window):
    try:
        return window.get_attributes().map_state == X.IsViewable
    except Exception:
        return False


def find(disp, title, viewable=False, window=None):
    """The first window titled `title` below `window` (the root by default);
    with `viewable`, only one that is mapped and shown. None when none is."""
    if window is None:
        window = disp.screen().root
    if title_of(disp, window) == title and (not viewable or _viewable(window)):
        return window
    try:
        children = window.query_tree().children
    except Exception:
        return None
    for child in children:
        found = find(disp, title, viewable, child)
        if found is not None:
            return found
    return None


def close(disp, window):
    protocols = disp.intern_atom("WM_PROTOCOLS")
    delete = disp.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event)
    disp.flush()


class CheckFailed(Exception):
    """A program under check did not behave; the message says how."""


def wait_for_window(disp, proc, title, seconds=30):
    """Polls for the viewable window titled `title`: the program tells nobody
    when it is up. Fails when the program ends first or the time runs out."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise CheckFailed("the program ended before %r opened (status %d)"
                              % (title, proc.returncode))
        window = find(disp, title, viewable=True)
        if window is not None:
            return window
        time.sleep(0.2)
    raise CheckFailed("no window titled %r appeared within %d s" % (title, seconds))


def wait_for_end(proc, expected, what, seconds=30):
    try:
        status = proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        raise CheckFailed("the program did not end within %d s after %s" % (seconds, what))
    if status != expected:
        raise CheckFailed("the program ended with status %d after %s" % (status, what))


def check_window_lifetime(disp, argv, title, env, report, stay=3):
    """Runs argv and checks its main window: it appears, it and the program
    stay up for `stay` seconds, and a window manager's close request ends the
    program with status 0. `report` takes a line for each step passed."""
    proc = subprocess.Popen(argv, env=env)
    try:
        window = wait_for_window(disp, proc, title)
        geometry = window.get_geometry()
        report("window %r %dx%d open" % (title, geometry.width, geometry.height))
        time.sleep(stay)
        if proc.poll() is not None:
            raise CheckFailed("the program ended on its own (status %d)" % proc.returncode)
        if find(disp, title, viewable=True) is None:
            raise CheckFailed("the window went away on its own")
        report("still running with its window open")
        close(disp, window)
        wait_for_end(proc, 0, "its window was closed")
        report("closed, status 0")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
