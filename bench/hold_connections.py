#!/usr/bin/python3
"""Holds learners' connections open against a content server, as readers do.

Each learner keeps two connections for as long as the server's keep-alive lets
it: the program's own client (HTTP/1.1) and its browsers (HTTP/2). This opens
COUNT connections to 127.0.0.1:PORT, half of each kind, each with a full TLS
handshake and one authenticated request answered 200, then holds them without
a byte more until it is told to stop (a line on standard input, or SIGTERM),
and then says how many are still open (a request answered on each).

  hold_connections.py PORT COUNT PATH USER PASSWORD CA_FILE

Prints "held N of COUNT" once all are open (or failed), and at the end
"still open N of COUNT". Loopback only; every step is bounded in time.
"""
import asyncio
import base64
import resource
import ssl
import sys
import time

HOST = "127.0.0.1"
NAME = "content.localhost"  # the certificate's name
IN_FLIGHT = 64  # handshakes at once


def hpack_int(value, prefix_bits, first=0):
    limit = (1 << prefix_bits) - 1
    if value < limit:
        return bytes([first | value])
    out = [first | limit]
    value -= limit
    while value >= 128:
        out.append((value & 127) | 128)
        value >>= 7
    out.append(value)
    return bytes(out)


def hpack_literal(name, value):
    """A header field as a literal without indexing, new name, no Huffman."""
    n, v = name.encode(), value.encode()
    return b"\x00" + hpack_int(len(n), 7) + n + hpack_int(len(v), 7) + v


def frame(kind, flags, stream, payload=b""):
    return len(payload).to_bytes(3, "big") + bytes([kind, flags]) + stream.to_bytes(4, "big") + payload


class Held:
    def __init__(self, reader, writer, h2):
        self.reader, self.writer, self.h2 = reader, writer, h2
        self.next_stream = 1


async def h1_request(conn, path, auth):
    conn.writer.write(("GET %s HTTP/1.1\r\nHost: %s\r\nAuthorization: %s\r\n\r\n" % (path, NAME, auth)).encode())
    await conn.writer.drain()
    head = await conn.reader.readuntil(b"\r\n\r\n")
    status = head.split(b"\r\n", 1)[0]
    length = 0
    for line in head.split(b"\r\n")[1:]:
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    await conn.reader.readexactly(length)
    return status.startswith(b"HTTP/1.1 200 ")


async def h2_request(conn, path, auth):
    stream = conn.next_stream
    conn.next_stream += 2
    block = (hpack_literal(":method", "GET") + hpack_literal(":scheme", "https") + hpack_literal(":path", path)
             + hpack_literal(":authority", NAME) + hpack_literal("authorization", auth))
    conn.writer.write(frame(1, 0x5, stream, block))  # HEADERS, END_STREAM | END_HEADERS
    await conn.writer.drain()
    status_ok = False
    while True:
        header = await conn.reader.readexactly(9)
        length = int.from_bytes(header[:3], "big")
        kind, flags, sid = header[3], header[4], int.from_bytes(header[5:9], "big") & 0x7FFFFFFF
        payload = await conn.reader.readexactly(length)
        if kind == 4 and not flags & 1:  # the server's SETTINGS: acknowledged
            conn.writer.write(frame(4, 1, 0))
        elif kind == 1 and sid == stream:
            # ":status: 200" is the static table's entry 8, sent indexed (0x88) by nginx.
            status_ok = payload[:1] == b"\x88" or b"200" in payload[:8]
        elif kind == 0 and sid == stream and length:
            conn.writer.write(frame(8, 0, 0, length.to_bytes(4, "big")))  # WINDOW_UPDATE of the connection
        elif kind == 7:  # GOAWAY
            return False
        if sid == stream and kind in (0, 1) and flags & 1:  # END_STREAM
            return status_ok


async def open_one(port, h2, path, auth, context):
    reader, writer = await asyncio.wait_for(
        asyncio.open_connection(HOST, port, ssl=context[h2], server_hostname=NAME, limit=1 << 20), 30)
    conn = Held(reader, writer, h2)
    if h2:
        writer.write(b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + frame(4, 0, 0))
        ok = await asyncio.wait_for(h2_request(conn, path, auth), 30)
    else:
        ok = await asyncio.wait_for(h1_request(conn, path, auth), 30)
    if not ok:
        writer.close()
        raise RuntimeError("not answered 200")
    return conn


async def main():
    port, count, path, user, password, ca = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < count + 100:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, count + 100), hard))
    auth = "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
    context = {}
    for h2 in (False, True):
        c = ssl.create_default_context(cafile=ca)
        c.set_alpn_protocols(["h2"] if h2 else ["http/1.1"])
        context[h2] = c
    gate = asyncio.Semaphore(IN_FLIGHT)
    failures = []

    async def guarded(i):
        async with gate:
            try:
                return await open_one(port, i % 2 == 1, path, auth, context)
            except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError, RuntimeError, ssl.SSLError) as e:
                failures.append(repr(e))
                return None

    started = time.monotonic()
    held = [c for c in await asyncio.gather(*(guarded(i) for i in range(count))) if c is not None]
    print("held %d of %d (%d HTTP/1.1, %d HTTP/2) in %.0f s%s" % (
        len(held), count, sum(not c.h2 for c in held), sum(c.h2 for c in held), time.monotonic() - started,
        "; first failure: " + failures[0] if failures else ""), flush=True)

    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    loop.add_reader(sys.stdin, stop.set)
    for sig in (15, 2):
        loop.add_signal_handler(sig, stop.set)
    await stop.wait()
    loop.remove_reader(sys.stdin)

    # Still open: the connection answers one more request, without a new handshake.
    async def still_open(conn):
        async with gate:
            try:
                request = h2_request if conn.h2 else h1_request
                return await asyncio.wait_for(request(conn, path, auth), 30)
            except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError, ssl.SSLError):
                return False
    alive = sum(await asyncio.gather(*(still_open(c) for c in held)))
    print("still open %d of %d" % (alive, count), flush=True)
    for c in held:
        c.writer.close()
    return 0 if alive == count else 1


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
