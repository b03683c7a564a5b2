#!/usr/bin/python3
"""Takes the screen a given time after a program opens its next connection to
a local port: for a test whose program blocks its own thread while it waits
(the status line counting the seconds of a silent server), so that the test
cannot take the screen itself, nor tell when the wait began.

    screen_after_connect.py PORT SECONDS OUT.png

Writes OUT.png.ready once it watches (open the connection only then), and when
done OUT.png with OUT.png.json beside it: {"connected", "before", "after"} in
milliseconds of one clock, the connection seen (at most 10 ms late) and the
screen taken between before and after. Connections already open to PORT when
it starts are not the next one."""
import json
import os
import subprocess
import sys
import time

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


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    port, seconds, out = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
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
    shot = out + ".taking.png"
    subprocess.run(["import", "-window", "root", shot], check=True)
    after = now_ms()
    with open(out + ".json", "w", encoding="ascii") as f:
        json.dump({"connected": connected, "before": before, "after": after}, f)
    os.replace(shot, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
