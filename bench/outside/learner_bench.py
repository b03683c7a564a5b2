#!/usr/bin/python3
"""The viewer as the learner meets it, against bare Qt WebEngine programs.

Runs its own X server (Xvfb, 1600x1000) with openbox. The real `quillmere`
executable and the baseline program (`quillmere-bench-baseline --learner`)
run there on the xcb platform, maximised, side by side in one run, turn and
turn about so that the machine's drift cancels out. The baseline runs twice,
once on each render path (Qt Quick's software scene graph, and the default
OpenGL one): the faster of the two is the engine's best on this machine.
Keys are real X key presses and releases through XTest.

Measured, each from outside the programs:
  start to request      process start until the remembered slide's request
                        reaches the content server, nothing subtracted: the
                        viewer with its default settings, the bare window
                        loading the slide at once
  start to pixels       process start until the frame in which a rectangle
                        inside the course view shows the remembered slide and
                        stays, nothing subtracted
  key to request        XTest key press until the next slide's request
                        reaches the content server (0 when the slide was
                        fetched ahead, before the key)
  key to pixels         XTest key press until the frame in which the
                        rectangle shows the new slide and stays; the first
                        changed frame is noted too
  key to shown          XTest key press until the program reports that the
                        engine finished loading the slide (a diagnostic)
  memory                proportional set size of each program's whole
                        process tree (the engine's helpers included), side by
                        side (the four programs running: shared pages are
                        divided among them) and alone (after its start-up,
                        alone on the screen: what the program costs by itself)
  idle CPU              CPU time of each whole process tree over 10 s with a
                        slide shown and nothing happening

The rectangle is read through X shared memory about every millisecond
(quillmere-pixel-watch). The content server writes each request's arrival on
CLOCK_MONOTONIC (--request-times); this driver and the watcher read the same
clock.

Prints one JSON object (medians and samples in ms) on standard output; a
missing sample is an error, and the exit status is then 1.
"""
import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, XK, display
from Xlib.ext import xtest

SCREEN = "1600x1000x24"
COURSES = {
    # name: (served path of slide N, number of slides comes from the caller)
    "Images": "/images/diapo%d.jpg",
    "Pages": "/pages/page%d.htm",
}


def now():
    return time.monotonic()


def say(text):
    if os.environ.get("QM_LEARNER_VERBOSE"):
        sys.stderr.write("learner: %s\n" % text)
        sys.stderr.flush()


class RequestTimes:
    """Tails the server's arrival log."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.entries = []  # (seconds, path)

    def refresh(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        end = data.rfind(b"\n") + 1
        self.offset += end
        for line in data[:end].decode("utf-8", "replace").splitlines():
            parts = line.split(" ")
            if len(parts) >= 3:
                self.entries.append((float(parts[0]), parts[2]))

    def first_after(self, since, served_path):
        wanted = served_path.lstrip("/")
        for t, p in self.entries:
            if t >= since and p.split("?")[0].lstrip("/") == wanted:
                return t
        return None


class Program:
    """A program under test, started in its own session, its standard error read line by line."""

    def __init__(self, argv, env, cwd, marker):
        self.marker = marker.encode()
        self.lines = []  # (arrival, text)
        self.steps = []  # (monotonic seconds, step) of the viewer's start (QUILLMERE_REPORT_STARTUP)
        self.tail = []  # the last lines, shown when the program fails
        self.lock = threading.Lock()
        self.started = now()
        self.proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     start_new_session=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.window = None

    def _read(self):
        for raw in self.proc.stderr:
            t = now()
            self.tail = (self.tail + [raw.decode("utf-8", "replace").rstrip()])[-15:]
            if raw.startswith(b"quillmere-startup "):
                stamp, _, step = raw.decode("utf-8", "replace").strip()[len("quillmere-startup "):].partition(" ")
                with self.lock:
                    self.steps.append((float(stamp), step))
            if raw.startswith(self.marker):
                with self.lock:
                    self.lines.append((t, raw.decode("utf-8", "replace").strip()))

    def loaded_after(self, since, served_path):
        with self.lock:
            for t, text in self.lines:
                parts = text.split(" ", 2)
                if t >= since and len(parts) == 3 and parts[1] == "1" and parts[2].endswith(served_path):
                    return t
        return None

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.proc.wait(timeout=20)


def wait_for(fn, timeout):
    end = now() + timeout
    while now() < end:
        value = fn()
        if value is not None:
            return value
        time.sleep(0.002)
    return fn()


class Screen:
    """A private X server with a window manager."""

    def __init__(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", SCREEN, "-nolisten", "tcp"],
                                     pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.name = ":" + number.decode().strip()
        env = dict(os.environ, DISPLAY=self.name)
        self.x = display.Display(self.name)
        check = self.x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        root = self.x.screen().root
        # On a busy machine the window manager has been seen not to come up:
        # one that died is started again, twice at most.
        for _ in range(3):
            self.wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       start_new_session=True)
            def up_or_gone():
                if root.get_full_property(check, X.AnyPropertyType) is not None:
                    return True
                return False if self.wm.poll() is not None else None
            if wait_for(up_or_gone, 20):
                break
            self.wm.kill()
            self.wm.wait()
        else:
            self.close()
            raise RuntimeError("openbox did not start")
        self.keycodes = {k: self.x.keysym_to_keycode(XK.string_to_keysym(k)) for k in ("Right", "Left")}

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True, text=True, timeout=30).stdout.strip()

    def window_of(self, pid, timeout=30):
        def find():
            ids = self.xdotool("search", "--onlyvisible", "--pid", str(pid)).split()
            return ids[0] if ids else None
        return wait_for(find, timeout)

    def focus_course_view(self, window, x, y):
        """Activates the window and gives the course view the keyboard focus with a middle click.
        False when the window did not come on top (its pixels would not be the ones watched)."""
        for _ in range(3):
            self.xdotool("windowactivate", "--sync", window)
            if self.xdotool("getactivewindow") == window:
                break
            time.sleep(0.2)
        else:
            return False
        self.xdotool("mousemove", "--window", window, str(x), str(y), "click", "2")
        return True

    def key(self, name):
        """One key press and release; returns the press's time."""
        code = self.keycodes[name]
        t = now()
        xtest.fake_input(self.x, X.KeyPress, code)
        xtest.fake_input(self.x, X.KeyRelease, code)
        self.x.sync()
        return t

    def close(self):
        for p in (self.wm, self.xvfb):
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


class PixelWatch:
    """The pixel watcher on one rectangle of the screen."""

    def __init__(self, program, screen_name, rect):
        self.proc = subprocess.Popen([program] + [str(v) for v in rect], env=dict(os.environ, DISPLAY=screen_name),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def _ask(self, command, last):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("the pixel watcher stopped")
            lines.append(line.split())
            if lines[-1][0] == last:
                return lines

    def start(self):
        """Takes the rectangle as it is now; returns when the watch runs."""
        self._ask("start", "ready")

    def end(self):
        """The changes seen since start: a list of (time, hash)."""
        return [(float(p[1]), p[2]) for p in self._ask("end", "done") if p[0] == "change"]

    def close(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.close()
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()


def process_tree(pid):
    """The process and every descendant (the engine's helpers)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def process_kind(pid):
    """The program's name, with the engine helper's --type when it has one."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argv = f.read().decode("utf-8", "replace").split("\0")
    except OSError:
        return "?"
    kind = os.path.basename(argv[0])
    for a in argv:
        if a.startswith("--type="):
            kind += " " + a[7:]
    return kind


def tree_pss_mib(pid, what=""):
    """Proportional set size of a whole process tree, in MiB (None when unreadable)."""
    total, read, parts = 0, 0, []
    for p in process_tree(pid):
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        read += 1
                        parts.append("%s %.1f" % (process_kind(p), int(line.split()[1]) / 1024))
                        break
        except OSError:
            pass
    say("%s PSS by process (MiB): %s" % (what, ", ".join(parts)))
    return total / 1024 if read else None


def tree_cpu_seconds(pid):
    """CPU time used so far by every thread of a whole process tree."""
    total = 0
    for p in process_tree(pid):
        try:
            with open("/proc/%d/stat" % p) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return total / os.sysconf("SC_CLK_TCK")


def thread_cpu_ns(pid):
    """{thread id: ("process kind/thread name", CPU ns so far)} over a whole process tree."""
    out = {}
    for p in process_tree(pid):
        kind = process_kind(p).split(" ")[-1]
        try:
            tids = os.listdir("/proc/%d/task" % p)
        except OSError:
            continue
        for t in tids:
            try:
                with open("/proc/%d/task/%s/comm" % (p, t)) as f:
                    name = f.read().strip()
                with open("/proc/%d/task/%s/schedstat" % (p, t)) as f:
                    ns = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                continue
            out[int(t)] = ("%s/%s" % (kind, name), ns)
    return out


def memory_alone(program, side, kind, memory):
    """Notes a program's whole tree's PSS while it runs alone, its first slide shown and the
    other views' pages loaded: no other program shares its pages."""
    time.sleep(2.0)  # the bare window's two other views load once the slide has
    pss = tree_pss_mib(program.proc.pid, side + " alone")
    say("%s %s alone: PSS %s MiB" % (side, kind, pss and round(pss, 1)))
    if pss is not None:
        memory.setdefault(side, []).append(pss)


def program_env(screen, home=None):
    """The environment every measured program runs in, on screen's display."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("QT_") and k != "QTWEBENGINE_CHROMIUM_FLAGS"}
    env.update(DISPLAY=screen.name, QT_QPA_PLATFORM="xcb", QUILLMERE_REPORT_LOADS="1",
               QT_LOGGING_RULES="qt.webenginecontext.info=false",
               # Nothing leaves the machine; every other setting is the program's own.
               QTWEBENGINE_CHROMIUM_FLAGS='--host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE localhost, '
                                          'EXCLUDE *.localhost, EXCLUDE 127.0.0.1"')
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    if home:
        env["HOME"] = home
    return env


def median(xs):
    return statistics.median(xs) if xs else None


# The programs compared: the viewer on the path it chooses by itself, and the
# bare window on each render path. "viewer_gpu" (the viewer forced onto the
# OpenGL path by its deployment setting) is optional.
SIDES = ("viewer", "viewer_gpu", "baseline_software", "baseline_gpu")
# A rectangle inside the course view of every program, maximised at 1600x1000
# (x, y, width, height on the screen): it holds part of a picture slide and a
# page slide's whole heading.
WATCHED = (40, 90, 560, 420)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--viewer", required=True)
    ap.add_argument("--baseline", required=True)
    ap.add_argument("--watcher", required=True, help="quillmere-pixel-watch")
    ap.add_argument("--config", required=True, help="deployment settings of the viewer")
    ap.add_argument("--config-gpu", help="the same, forcing the OpenGL path (for the viewer_gpu side)")
    ap.add_argument("--times", required=True, help="the content server's arrival log")
    ap.add_argument("--origin", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--ca", required=True)
    ap.add_argument("--slides", type=int, required=True)
    ap.add_argument("--moves", type=int, default=10)
    ap.add_argument("--startups", type=int, default=2)
    ap.add_argument("--first", type=int, default=3)
    ap.add_argument("--idle-seconds", type=float, default=10)
    ap.add_argument("--starts-only", action="store_true", help="only the start-ups (to look into the start)")
    ap.add_argument("--kinds", default=os.environ.get("QM_LEARNER_KINDS", "Images,Pages"), help="the courses whose keys are measured")
    ap.add_argument("--threads", action="store_true", default=bool(os.environ.get("QM_LEARNER_THREADS")),
                    help="print each key press's time and the CPU each thread of the program's tree used in that turn")
    ap.add_argument("--perf", metavar="PREFIX", default=os.environ.get("QM_LEARNER_PERF"), help="perf record the viewer's main process during its first start-up (PREFIX-start.data) and the key presses (PREFIX-KIND.data)")
    args = ap.parse_args()
    sides = [side for side in SIDES if side != "viewer_gpu" or args.config_gpu]

    screen = Screen()
    watch = PixelWatch(args.watcher, screen.name, WATCHED)
    work = tempfile.TemporaryDirectory(prefix="qm-learner-")
    times = RequestTimes(args.times)
    env = program_env(screen)
    results = {}
    for side in sides:
        for metric in ("start_request", "start_pixels"):
            results["%s_%s" % (metric, side)] = []
        for kind in args.kinds.split(","):
            for metric in ("key_request", "key_pixels_first", "key_pixels", "key_shown"):
                results["%s_%s_%s" % (metric, kind, side)] = []
    memory, memory_by_itself, idle_cpu = {}, {}, {}
    trace = {}  # side: step: [ms from process start], the start-ups' steps
    errors = []

    def start(side, kind):
        folder = os.path.join(work.name, side + "-" + kind)
        os.makedirs(folder, exist_ok=True)
        if side.startswith("viewer"):
            with open(os.path.join(folder, "pref_user.ini"), "w", encoding="utf-8") as f:
                f.write("[General]\r\nActiveCours=%s\r\nRelPath=\r\n\r\n[%s]\r\nNumRendu=%d\r\nZoomPct=100\r\n"
                        % (kind, kind, args.first))
            config = args.config_gpu if side == "viewer_gpu" else args.config
            return Program([args.viewer], dict(env, QUILLMERE_CONFIG=config, QUILLMERE_REPORT_STARTUP="1"), folder,
                           "quillmere-loaded")
        side_env = dict(env, QT_QUICK_BACKEND="software") if side == "baseline_software" else env
        return Program([args.baseline, "--learner", args.origin + COURSES[kind].replace("%d", "%1"),
                        "--first", str(args.first), "--min", "1", "--max", str(args.slides),
                        # the server's root, where the viewer's exam and resources browsers go for these courses
                        "--others", args.origin + "/",
                        "--user", args.user, "--password", args.password, "--ca", args.ca],
                       side_env, folder, "baseline-loaded")

    def fetched_before(pressed, path):
        """The slide reached the server before the key (the viewer fetches the slides around ahead)."""
        times.refresh()
        return any(t < pressed and p.split("?")[0].lstrip("/") == path.lstrip("/") for t, p in times.entries)

    def settled(changes, what):
        """(first change, last change) of a watch; None (an error noted) when nothing changed."""
        if not changes:
            errors.append("%s: the watched pixels never changed" % what)
            return None
        return changes[0][0], changes[-1][0]

    def first_slide(program, side, kind, watched):
        """Process start to the first slide's request and to its pixels (ms, nothing subtracted)."""
        path = COURSES[kind] % args.first
        def arrived():
            times.refresh()
            return times.first_after(program.started, path)
        t = wait_for(arrived, 60)
        shown = wait_for(lambda: program.loaded_after(program.started, path), 30)
        if t is None or shown is None:
            say("\n".join(program.tail))
            errors.append("%s did not show %s" % (side, path))
            return None
        if not watched:
            return None
        time.sleep(1.5)  # what comes after the load is part of it, up to the frame that stays
        pixels = settled(watch.end(), "%s start" % side)
        say("%s %s: request after %.3f s, loaded after %.3f s, pixels settled after %s s" % (
            side, path, t - program.started, shown - program.started,
            pixels and round(pixels[1] - program.started, 3)))
        if pixels is None:
            return None
        with program.lock:
            steps = list(program.steps)
        for stamp, step in steps + [(t, "first slide's request reached the server"), (pixels[1], "pixels settled")]:
            trace.setdefault(side, {}).setdefault(step, []).append((stamp - program.started) * 1000)
            say("  %8.1f ms  %s" % ((stamp - program.started) * 1000, step))
        return ((t - program.started) * 1000, (pixels[1] - program.started) * 1000)

    try:
        # Start-up: each program alone on the screen, in turn.
        kinds = list(COURSES)
        for i in range(args.startups):
            kind = kinds[i % len(kinds)]
            for side in sides:
                watch.start()
                p = start(side, kind)
                perf = None
                if args.perf and i == 0 and side == "viewer":
                    perf = subprocess.Popen(["perf", "record", "-q", "-F", "499", "-g", "-p", str(p.proc.pid),
                                             "-o", "%s-start.data" % args.perf],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                got = first_slide(p, side, kind, True)
                if got is not None:
                    results["start_request_" + side].append(got[0])
                    results["start_pixels_" + side].append(got[1])
                    memory_alone(p, side, kind, memory_by_itself)
                if perf:
                    perf.send_signal(signal.SIGINT)
                    perf.wait(timeout=60)
                p.stop()
                time.sleep(0.5)

        # Keys: every program up, one key press each in turn.
        for kind in ([] if args.starts_only else args.kinds.split(",")):
            programs = {side: start(side, kind) for side in sides}
            slide = {}
            for side, p in programs.items():
                first_slide(p, side, kind, False)
                p.window = screen.window_of(p.proc.pid)
                slide[side] = args.first
            if any(p.window is None for p in programs.values()):
                errors.append("no window for the %s course" % kind)
                for p in programs.values():
                    p.stop()
                continue
            time.sleep(1.0)  # maximised, painted, idle
            perf = None
            if args.perf:
                perf = subprocess.Popen(["perf", "record", "-q", "-F", "499", "--call-graph", "dwarf,12000", "-t",
                                         str(programs["viewer"].proc.pid), "-o", "%s-%s.data" % (args.perf, kind)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            forward = True
            for _ in range(args.moves):
                if slide["viewer"] >= args.slides:
                    forward = False
                if slide["viewer"] <= 1:
                    forward = True
                for side, p in programs.items():
                    # The course view fills the window's left part below the tab row.
                    if not screen.focus_course_view(p.window, 100, 150):
                        errors.append("%s: its window could not be brought on top" % side)
                        continue
                    time.sleep(0.6)  # the activation's paint is over
                    target = slide[side] + (1 if forward else -1)
                    path = COURSES[kind] % target
                    watch.start()
                    cpu_before = thread_cpu_ns(p.proc.pid) if args.threads else None
                    pressed = screen.key("Right" if forward else "Left")
                    def arrived():
                        times.refresh()
                        return times.first_after(pressed, path)
                    shown = wait_for(lambda: p.loaded_after(pressed, path), 10)
                    requested = arrived() if shown is not None else None
                    if shown is not None and requested is None and fetched_before(pressed, path):
                        requested = pressed  # fetched ahead of the key: the turn waited on no request
                    time.sleep(0.5)  # up to the frame that stays
                    pixels = settled(watch.end(), "%s %s" % (side, path))
                    say("%s %s: request %s, pixels %s, shown %s" % (
                        side, path, requested and round((requested - pressed) * 1000, 1),
                        pixels and "%.1f / %.1f" % ((pixels[0] - pressed) * 1000, (pixels[1] - pressed) * 1000),
                        shown and round((shown - pressed) * 1000, 1)))
                    if cpu_before is not None:
                        spent = []
                        for tid, (name, ns) in thread_cpu_ns(p.proc.pid).items():
                            ms = (ns - cpu_before.get(tid, (name, 0))[1]) / 1e6
                            if ms >= 0.5:
                                spent.append((ms, name, tid))
                        say("%s %s: turn at %.6f, CPU by thread (ms): %s" % (side, path, pressed, ", ".join(
                            "%s[%d] %.1f" % (name, tid, ms) for ms, name, tid in sorted(spent, reverse=True))))
                    if requested is None or shown is None or pixels is None:
                        errors.append("%s: %s not shown after a key press" % (side, path))
                        continue
                    slide[side] = target
                    results["key_request_%s_%s" % (kind, side)].append((requested - pressed) * 1000)
                    results["key_shown_%s_%s" % (kind, side)].append((shown - pressed) * 1000)
                    results["key_pixels_first_%s_%s" % (kind, side)].append((pixels[0] - pressed) * 1000)
                    results["key_pixels_%s_%s" % (kind, side)].append((pixels[1] - pressed) * 1000)
                    time.sleep(0.15)
            if perf:
                perf.send_signal(signal.SIGINT)
                perf.wait(timeout=60)
            # Idle: a slide shown, nothing happening, every program at once.
            time.sleep(1.0)
            before = {side: tree_cpu_seconds(p.proc.pid) for side, p in programs.items()}
            time.sleep(args.idle_seconds)
            for side, p in programs.items():
                used = (tree_cpu_seconds(p.proc.pid) - before[side]) * 1000 / args.idle_seconds
                idle_cpu.setdefault(side, []).append(used)
                pss = tree_pss_mib(p.proc.pid, side)
                say("%s %s: idle %.1f ms/s, PSS %s MiB" % (side, kind, used, pss and round(pss, 1)))
                if pss is None:
                    errors.append("%s: no memory figure" % side)
                else:
                    memory.setdefault(side, []).append(pss)
            for p in programs.values():
                p.stop()
    finally:
        watch.close()
        screen.close()
        work.cleanup()

    out = {"samples": results, "errors": errors[:10], "sides": sides,
           # Where a start's time goes: each step's median, ms from process start (a diagnostic).
           "start_trace": {side: {step: round(median(v), 1) for step, v in steps.items()}
                           for side, steps in trace.items()}}
    for key, values in results.items():
        m = median(values)
        if m is None:
            errors.append("no sample for %s" % key)
        out[key + "_ms"] = None if m is None else round(m, 1)
    for side in sides:
        out["memory_tree_%s_mib" % side] = median(memory.get(side, []))
        out["memory_alone_%s_mib" % side] = median(memory_by_itself.get(side, []))
        if out["memory_alone_%s_mib" % side] is None:
            errors.append("no memory figure alone for %s" % side)
        out["idle_cpu_%s_ms_per_s" % side] = median(idle_cpu.get(side, []))
        if out["memory_tree_%s_mib" % side] is None or out["idle_cpu_%s_ms_per_s" % side] is None:
            errors.append("no memory or idle figure for %s" % side)
    out["errors"] = errors[:10]
    print(json.dumps(out))
    return 0 if not errors else 1


if __name__ == "__main__":
    sys.exit(main())
