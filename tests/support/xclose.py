#!/usr/bin/python3
"""Close a program's top-level windows the way a window manager's close button
does: a WM_DELETE_WINDOW client message to each mapped window whose _NET_WM_PID
is the program's (Qt then runs closeEvent).  Needs python3-xlib.

    xclose.py PID [--title TITLE] [--count]      (DISPLAY from the environment)

--title: only the window of that title (the one whose close button the user pressed);
--count: send nothing, only tell how many such windows are mapped.
Prints the number of windows; exits 1 when there were none.
"""

import os
import sys


def close_windows(pid, display=None, title=None, send=True):
    """Send WM_DELETE_WINDOW to the program's mapped top-level windows; how many."""
    from Xlib import X, display as xdisplay, protocol
    d = xdisplay.Display(display or os.environ.get("DISPLAY"))
    try:
        atom_pid = d.intern_atom("_NET_WM_PID")
        atom_name = d.intern_atom("_NET_WM_NAME")
        utf8 = d.intern_atom("UTF8_STRING")
        wm_protocols = d.intern_atom("WM_PROTOCOLS")
        wm_delete = d.intern_atom("WM_DELETE_WINDOW")
        found = []
        for w in d.screen().root.query_tree().children:   # no window manager: top-levels are root's children
            try:
                prop = w.get_full_property(atom_pid, X.AnyPropertyType)
                if not prop or prop.value[0] != pid or w.get_attributes().map_state != X.IsViewable:
                    continue
                if title is not None:
                    name = w.get_full_property(atom_name, utf8)
                    if not name or name.value.decode("utf-8", "replace") != title:
                        continue
                found.append(w)
            except Exception:  # a window that went away meanwhile
                continue
        if send:
            for w in found:
                w.send_event(protocol.event.ClientMessage(window=w, client_type=wm_protocols,
                                                          data=(32, [wm_delete, X.CurrentTime, 0, 0, 0])))
            # a round trip, not a flush: an X server may drop the requests of a client that
            # hangs up right after sending them, and the close would never reach the program
            d.sync()
        return len(found)
    finally:
        d.close()


if __name__ == "__main__":
    args = sys.argv[1:]
    title = None
    send = True
    if "--title" in args:
        i = args.index("--title")
        title = args[i + 1]
        del args[i:i + 2]
    if "--count" in args:
        args.remove("--count")
        send = False
    n = close_windows(int(args[0]), title=title, send=send)
    print(n)
    sys.exit(0 if n else 1)
