#!/usr/bin/python3
"""The viewer as a learner on a real network meets it: a far content server
and a silent one, measured from outside as learner_bench.py measures the near
one (the same X server set-up, pixel watcher and key presses; see there).

  far    the content server behind relays on loopback that delay every byte
         by a fixed one-way time each way (tests/fixtures/far_relay.py), so a
         round trip costs twice that. The viewer and the bare window each go
         through a relay of their own (its connection count shows that the
         program did go through it), both trusting the test CA through the
         engine's own store:
           start to pixels   process start until the remembered slide's pixels
                             settle, nothing subtracted (the viewer)
           start round trips the round trips of a far start, counted in the
                             content server's connection log (below)
           key to pixels     XTest key press until the next slide's pixels
                             settle (the viewer and the bare window)
  silent a server that takes connections and never answers
         (tests/fixtures/silent_server.py), the deployment's default time-outs:
           start to explanation  process start until the catalogue area on the
                             screen shows the explanation ("Réessayer"), read
                             by OCR of the window about twice a second

The round trips of a far start: the content server's connection log
(content_server.py --connection-log) from the process start to the first
slide's request. A round trip begins with an event (a connection ready, a
request) that comes at least three quarters of a round trip after the first
event of the one before; one that begins with a connection's opening counts
two more, the relay's hold of the new connection and its TLS handshake, which
come before the server logs it. The distinct files asked for in that time are
counted too (the target is those plus five).

The viewer's home holds an NSS database that trusts the test CA, as a
public authority is trusted. With --config-far-cafile, the far key presses
run once more against a server trusted through the deployment's CaFile only
(a new home, no NSS database): the company's own authority.

Prints one JSON object (medians and samples) on standard output; a missing
sample is an error, and the exit status is then 1.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(1, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from learner_bench import (COURSES, WATCHED, PixelWatch, Program, Screen,  # noqa: E402
                           median, now, program_env, say, wait_for)
from windows_named import titled  # noqa: E402

# The main window by its _NET_WM_NAME, not WM_NAME (`xdotool search --name`), which Qt writes in
# the encoding of the viewer's locale.
MAIN_WINDOW = re.compile("^Quill Mere")


def trusting_home(work, ca):
    """A home whose NSS database trusts the test CA, as a public authority is trusted: the engine
    caches nothing fetched over a certificate it accepted only through the deployment's CaFile."""
    home = os.path.join(work, "home")
    db = os.path.join(home, ".pki", "nssdb")
    os.makedirs(db, exist_ok=True)
    subprocess.run(["certutil", "-d", "sql:" + db, "-N", "--empty-password"], check=True, capture_output=True)
    subprocess.run(["certutil", "-d", "sql:" + db, "-A", "-t", "C,,", "-n", "bench-ca", "-i", ca], check=True,
                   capture_output=True)
    return home


def start_viewer(args, env, work, name, config, kind):
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "pref_user.ini"), "w", encoding="utf-8") as f:
        f.write("[General]\r\nActiveCours=%s\r\nRelPath=\r\n\r\n[%s]\r\nNumRendu=%d\r\nZoomPct=100\r\n"
                % (kind, kind, args.first))
    return Program([args.viewer], dict(env, QUILLMERE_CONFIG=config), folder, "quillmere-loaded")


def start_bare(args, env, work, kind):
    """The bare window behind its own relay, trusting the test CA through the engine's store only."""
    folder = os.path.join(work, "far-bare")
    os.makedirs(folder, exist_ok=True)
    return Program([args.baseline, "--learner", args.bare_origin + COURSES[kind].replace("%d", "%1"),
                    "--first", str(args.first), "--min", "1", "--max", str(args.slides),
                    "--others", args.bare_origin + "/", "--user", args.user, "--password", args.password,
                    "--ca", args.ca, "--store-trust-only"],
                   env, folder, "baseline-loaded")


def connection_events(path, since):
    """(seconds, what, path) of the content server's connection log from since on, in order."""
    events = []
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                parts = line.split()
                if len(parts) < 3 or float(parts[0]) < since:
                    continue
                if parts[2] == "open":
                    events.append((float(parts[0]), "open", None))
                elif len(parts) >= 5:
                    events.append((float(parts[0]), parts[2], parts[3].split("?")[0]))
    except FileNotFoundError:
        pass
    return sorted(events, key=lambda e: e[0])


def count_round_trips(events, slide_path, round_trip_s):
    """(round trips, distinct files) from the first event up to the slide's request; None without it."""
    wanted = slide_path.lstrip("/")
    end = next((i for i, (_, what, p) in enumerate(events) if what == "GET" and p.lstrip("/") == wanted), None)
    if end is None:
        return None
    waves = []  # (first event's time, its kind)
    for t, what, _ in events[:end + 1]:
        if not waves or t - waves[-1][0] >= 0.75 * round_trip_s:
            waves.append((t, what))
    trips = sum(3 if what == "open" else 1 for _, what in waves)
    files = len({p.lstrip("/") for _, what, p in events[:end + 1] if p is not None})
    return trips, files


def far_starts(args, watch, env, work, results, errors):
    kind = "Images"
    path = COURSES[kind] % args.first
    # Each time a fresh process: nothing of an earlier run in memory.
    for i in range(args.startups):
        watch.start()
        p = start_viewer(args, env, work, "far-start-%d" % i, args.config_far, kind)
        shown = wait_for(lambda: p.loaded_after(p.started, path), 60)
        time.sleep(1.5)
        changes = watch.end()
        if shown is None or not changes:
            errors.append("far start %d: %s not shown" % (i, path))
        else:
            results["far_start_pixels_viewer"].append((changes[-1][0] - p.started) * 1000)
            say("far start: pixels settled after %.3f s" % (changes[-1][0] - p.started))
        counted = count_round_trips(connection_events(args.connection_log, p.started), path,
                                    args.round_trip_ms / 1000.0)
        if counted is None:
            errors.append("far start %d: the connection log holds no request for %s" % (i, path))
        else:
            results["far_start_round_trips"].append(counted[0])
            results["far_start_files"].append(counted[1])
            say("far start: %d round trips, %d files" % counted)
        p.stop()
        time.sleep(0.5)


def far_keys(args, screen, watch, p, side, results, errors):
    """Key presses on the far server, 0.6 s apart after each new slide has settled, as a learner reads."""
    kind = "Images"
    slide = args.first
    if wait_for(lambda: p.loaded_after(p.started, COURSES[kind] % slide), 60) is None:
        errors.append("far keys, %s: the first slide was not shown" % side)
        return
    p.window = screen.window_of(p.proc.pid)
    time.sleep(1.5)  # maximised, painted, the slides around fetched ahead
    forward = True
    for _ in range(args.moves):
        if slide >= args.slides:
            forward = False
        if slide <= 1:
            forward = True
        if p.window is None or not screen.focus_course_view(p.window, 100, 150):
            errors.append("far keys, %s: the window could not be brought on top" % side)
            break
        time.sleep(0.6)
        target = slide + (1 if forward else -1)
        path = COURSES[kind] % target
        watch.start()
        pressed = screen.key("Right" if forward else "Left")
        shown = wait_for(lambda: p.loaded_after(pressed, path), 10)
        time.sleep(0.5)
        changes = watch.end()
        if shown is None or not changes:
            errors.append("far keys, %s: %s not shown after a key press" % (side, path))
            continue
        slide = target
        results["far_key_pixels_Images_" + side].append((changes[-1][0] - pressed) * 1000)
        say("far key %s %s: pixels %.1f ms" % (side, path, (changes[-1][0] - pressed) * 1000))
        time.sleep(0.6)  # the next slides fetched ahead, as a learner reads


def far_run(args, screen, watch, env, work, results, errors):
    far_starts(args, watch, env, work, results, errors)
    for side, start in (("viewer", lambda: start_viewer(args, env, work, "far-keys", args.config_far, "Images")),
                        ("baseline", lambda: start_bare(args, env, work, "Images"))):
        p = start()
        far_keys(args, screen, watch, p, side, results, errors)
        p.stop()
        time.sleep(0.5)


def cafile_far_run(args, screen, watch, work, results, errors):
    """The far server's slide turns once more, its authority given as CaFile only: the viewer's home
    is new (no NSS database), as on a learner's machine where the deployer followed the settings."""
    home = os.path.join(work, "home-cafile")
    os.makedirs(home, exist_ok=True)
    p = start_viewer(args, program_env(screen, home), work, "far-cafile-keys", args.config_far_cafile, "Images")
    far_keys(args, screen, watch, p, "cafile", results, errors)
    p.stop()


def ocr_window(screen, window, folder):
    shot = os.path.join(folder, "window.png")
    env = dict(os.environ, DISPLAY=screen.name)
    if subprocess.run(["import", "-window", window, shot], env=env, capture_output=True, timeout=30).returncode != 0:
        return ""
    out = subprocess.run(["tesseract", shot, "stdout", "-l", "fra", "--psm", "6"], capture_output=True, text=True,
                         timeout=60)
    return out.stdout.lower()


def silent_run(args, screen, env, work, results, errors):
    for i in range(args.silent_starts):
        folder = os.path.join(work, "silent-%d" % i)
        p = start_viewer(args, env, work, "silent-%d" % i, args.config_silent, "Images")
        seen = None
        deadline = p.started + 120
        while now() < deadline and seen is None:
            windows = [str(w) for w in titled(screen.x, MAIN_WINDOW)]
            if windows:
                taken = now()
                if "réessayer" in ocr_window(screen, windows[0], folder):
                    seen = taken
            time.sleep(0.25)
        if seen is None:
            errors.append("silent start %d: the explanation never showed" % i)
        else:
            results["silent_start_explanation"].append((seen - p.started) * 1000)
            say("silent start: explanation on screen after %.2f s" % (seen - p.started))
        p.stop()
        time.sleep(0.5)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--viewer", required=True)
    ap.add_argument("--watcher", required=True)
    ap.add_argument("--config-far", required=True, help="deployment settings naming the far relay")
    ap.add_argument("--config-silent", required=True, help="deployment settings naming the silent server")
    ap.add_argument("--baseline", required=True, help="quillmere-bench-baseline")
    ap.add_argument("--bare-origin", required=True, help="the content server behind the bare window's relay")
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--connection-log", required=True, help="the content server's connection log")
    ap.add_argument("--round-trip-ms", type=float, required=True)
    ap.add_argument("--slides", type=int, required=True)
    ap.add_argument("--moves", type=int, default=10)
    ap.add_argument("--startups", type=int, default=2)
    ap.add_argument("--silent-starts", type=int, default=1)
    ap.add_argument("--first", type=int, default=3)
    ap.add_argument("--ca", required=True, help="the test CA, trusted in the viewer's NSS database")
    ap.add_argument("--config-far-cafile", help="deployment settings naming a far relay whose server is trusted "
                                                "through CaFile only")
    args = ap.parse_args()

    screen = Screen()
    watch = PixelWatch(args.watcher, screen.name, WATCHED)
    work = tempfile.TemporaryDirectory(prefix="qm-network-")
    env = program_env(screen, trusting_home(work.name, args.ca))
    results = {"far_start_pixels_viewer": [], "far_start_round_trips": [], "far_start_files": [],
               "far_key_pixels_Images_viewer": [], "far_key_pixels_Images_baseline": [],
               "silent_start_explanation": []}
    if args.config_far_cafile:
        results["far_key_pixels_Images_cafile"] = []
    errors = []
    try:
        far_run(args, screen, watch, env, work.name, results, errors)
        if args.config_far_cafile:
            cafile_far_run(args, screen, watch, work.name, results, errors)
        silent_run(args, screen, env, work.name, results, errors)
    finally:
        watch.close()
        screen.close()
        work.cleanup()
    out = {"samples": results, "silent_starts": args.silent_starts}
    for key, values in results.items():
        m = median(values)
        if m is None:
            errors.append("no sample for %s" % key)
        out[key if key in ("far_start_round_trips", "far_start_files") else key + "_ms"] = (
            None if m is None else round(m, 1))
    out["errors"] = errors[:10]
    print(json.dumps(out))
    return 0 if not errors else 1


if __name__ == "__main__":
    sys.exit(main())
