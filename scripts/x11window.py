"""Finding an X11 window by its title and closing it as a window manager's
close button does (WM_DELETE_WINDOW). Shared by the programs' checks under a
real X server (scripts/close-x11-window, demo/app/tests/xvfb-check.py)."""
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
