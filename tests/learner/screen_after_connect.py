#!/usr/bin/python3
"""Takes a part of the screen a given time after a program opens its next
connection to a local port: for a test whose program blocks its own thread
while it waits (the status line counting the seconds of a silent server), so
that the test cannot take the screen itself, nor tell when the wait began.

    screen_after_connect.py PORT SECONDS X Y WIDTH HEIGHT OUT.ppm

Writes OUT.ppm.ready once it watches (open the connection only then), and when
done OUT.ppm with OUT.ppm.json beside it: {"connected", "before", "after"} in
milliseconds of one clock, the connection seen (10 ms late, more on a busy machine) and the
X server asked for the pixels between before and after (a few milliseconds).
Connections already open to PORT when it starts are not the next one."""
import json
import os
import sys
import time

from Xlib import X, display

ESTABLISHED, SYN_SENT = "01", "02"


def clients_of(port):
    """Local ports of the connections to 127.0.0.1:port that are opening or open."""
    found = set()
    with open("/proc/net/tcp", encoding="ascii") as table:
        next(table)
        for row in table:
            fields = row.split()
            local, remote, state = fields[1], fields[2], fields[3]
            if remote == "0100007F:%04X" % port and state in (ESTABLISHED, SYN_SENT):
                found.add(local)
    return found


def now_ms():
    return time.time() * 1000


def save_ppm(image, width, height, path):
    """The pixels of a 24-bit screen (blue, green, red, pad in each 32-bit word) as a binary PPM."""
    data = image.data if isinstance(image.data, bytes) else bytes(image.data)
    rgb = bytearray(width * height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(rgb)


def main():
    if len(sys.argv) != 8:
        sys.stderr.write(__doc__)
        return 2
    port, seconds = int(sys.argv[1]), float(sys.argv[2])
    x, y, width, height = (int(v) for v in sys.argv[3:7])
    out = sys.argv[7]
    root = display.Display().screen().root
    earlier = clients_of(port)
    open(out + ".ready", "w").close()
    deadline = time.monotonic() + 60
    while not clients_of(port) - earlier:
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.01)
    connected = now_ms()
    time.sleep(max(0.0, seconds - (now_ms() - connected) / 1000))
    before = now_ms()
    image = root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    after = now_ms()
    taking = out + ".taking"
    save_ppm(image, width, height, taking)
    with open(out + ".json", "w", encoding="ascii") as f:
        json.dump({"connected": connected, "before": before, "after": after}, f)
    os.replace(taking, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
