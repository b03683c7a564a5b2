#!/usr/bin/python3
"""Asks an X window to close, as a window manager's close button does: sends it
the WM_DELETE_WINDOW client message of the WM_PROTOCOLS protocol.

    close_window.py WINDOW_ID      (decimal or 0x hexadecimal, e.g. from xdotool search)
"""
import sys

from Xlib import X, display, error
from Xlib.protocol import event


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    window_id = int(sys.argv[1], 0)
    d = display.Display()
    window = d.create_resource_object("window", window_id)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    try:
        supported = window.get_wm_protocols() or []
    except error.XError as e:
        sys.stderr.write("close_window: no window %s (%s)\n" % (sys.argv[1], e))
        return 1
    if delete not in supported:
        sys.stderr.write("close_window: window %s does not take WM_DELETE_WINDOW\n" % sys.argv[1])
        return 1
    message = event.ClientMessage(window=window, client_type=protocols,
                                  data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    d.sync()
    return 0


if __name__ == "__main__":
    sys.exit(main())
