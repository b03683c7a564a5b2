#!/usr/bin/python3
"""Prints the visible windows whose title matches a regular expression, one
decimal id a line, in the order of the window tree (as xdotool lists them).

    windows_named.py PATTERN

Exits with 1 when none matches, as `xdotool search` does.
The title is the window's _NET_WM_NAME, which Qt always writes in UTF-8. Not
WM_NAME, which `xdotool search --name` reads: Qt writes that one in the
encoding of the program's locale, so with no LANG, or a LANG naming a locale
that is not installed, no pattern with a letter outside ASCII would find the
window. Nothing here depends on the caller's locale either: the pattern is
taken as the UTF-8 bytes it was given."""
import os
import re
import sys

from Xlib import X, display, error


def titled(d, pattern):
    name_atom = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    found = []
    stack = [d.screen().root]
    while stack:
        window = stack.pop()
        try:
            prop = window.get_full_property(name_atom, utf8)
            if prop is not None and prop.value:
                raw = prop.value if isinstance(prop.value, bytes) else bytes(prop.value)
                if pattern.search(raw.decode("utf-8", "replace")) \
                        and window.get_attributes().map_state == X.IsViewable:
                    found.append(window.id)
            children = window.query_tree().children
        except error.XError:  # gone meanwhile
            continue
        # Depth first, the first child first, as the tree lists them.
        stack.extend(reversed(children))
    return found


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    pattern = re.compile(os.fsencode(sys.argv[1]).decode("utf-8"))
    found = titled(display.Display(), pattern)
    for window_id in found:
        print(window_id)
    return 0 if found else 1


if __name__ == "__main__":
    sys.exit(main())
