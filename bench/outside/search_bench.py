#!/usr/bin/python3
"""The course search as the learner meets it, measured from outside.

Runs its own X server (Xvfb, 1600x1000) with openbox, and the real
`quillmere` on the xcb platform, maximised, on two picture courses of the same
slides: "Recherche" with its slide-text file (about 1 KB of words a slide) and
"Titres" without it. Keys are real X key presses through XTest.

Measured:
  key to results    a letter pressed in the search field (the first letter
                    already there, the chapter tree on screen) until the
                    frame in which a rectangle of the tree's place shows the
                    results and stays (median over the two-letter starts of
                    the benchmark's queries, at each program start)
  index             the program's log line for the index made from the file,
                    off the window's thread ("Index de recherche : N
                    diapositives en M ms")
  memory            proportional set size of the program's main process with
                    the course's index made and a search shown, less the same
                    for the course without the file
  slide turn        a Right key pressed in the slide (given the focus by a
                    middle click) until the frame in which a rectangle of the
                    course view shows the next slide and stays: before any
                    search, and with a search's results on screen in the
                    tree's place (the course with the file); the second over
                    the first is the turn's ratio while a search runs

Prints one JSON object on standard output; a missing sample is an error, and
the exit status is then 1.
"""
import argparse
import json
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from learner_bench import (PixelWatch, Program, Screen, median, now, program_env, say,  # noqa: E402
                           wait_for)
from Xlib import X, XK  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

# Inside the search panel, where the chapter tree and the results stand
# (the window maximised at 1600x1000, the panel 282 px wide at the right).
WATCHED = (1330, 110, 250, 300)
# Inside the course view, as learner_bench.py watches it.
SLIDE = (40, 90, 560, 420)
TURNS = 6
PAIRS = ["se", "ab", "pr", "re", "va", "mi", "ch", "oe", "la", "ru"]
INDEX_LINE = re.compile(r"Index de recherche : (\d+) diapositives en (\d+) ms")


def main_pss_mib(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


def log_text(folder):
    try:
        with open(os.path.join(folder, "log.txt"), "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


class Keys:
    def __init__(self, screen):
        self.x = screen.x

    def code(self, name):
        return self.x.keysym_to_keycode(XK.string_to_keysym(name))

    def tap(self, name, *modifiers):
        for m in modifiers:
            xtest.fake_input(self.x, X.KeyPress, self.code(m))
        t = now()
        xtest.fake_input(self.x, X.KeyPress, self.code(name))
        xtest.fake_input(self.x, X.KeyRelease, self.code(name))
        for m in reversed(modifiers):
            xtest.fake_input(self.x, X.KeyRelease, self.code(m))
        self.x.sync()
        return t


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--viewer", required=True)
    ap.add_argument("--watcher", required=True)
    ap.add_argument("--config", required=True)
    ap.add_argument("--slides", type=int, required=True)
    ap.add_argument("--rounds", type=int, default=3)
    args = ap.parse_args()

    screen = Screen()
    watch = PixelWatch(args.watcher, screen.name, WATCHED)
    slide_watch = PixelWatch(args.watcher, screen.name, SLIDE)
    keys = Keys(screen)
    work = tempfile.TemporaryDirectory(prefix="qm-search-")
    env = program_env(screen)
    errors, key_ms, index_ms, pss = [], [], [], {"Recherche": [], "Titres": []}
    turn_ms = {"without": [], "with": []}

    def turns(window, what):
        """TURNS slide turns by Right in the course view, each timed to its settled frame."""
        for _ in range(TURNS):
            if not screen.focus_course_view(window, 400, 300):
                errors.append("turn %s a search: the window did not come on top" % what)
                return
            time.sleep(0.6)  # the activation's paint over
            slide_watch.start()
            pressed = keys.tap("Right")
            time.sleep(1.2)
            changes = slide_watch.end()
            if not changes:
                errors.append("turn %s a search: the slide never changed" % what)
            else:
                turn_ms[what].append((changes[-1][0] - pressed) * 1000)
                say("turn %s a search: %.1f ms" % (what, turn_ms[what][-1]))

    def start(course, round_number):
        folder = os.path.join(work.name, "%s-%d" % (course, round_number))
        os.makedirs(folder)
        with open(os.path.join(folder, "pref_user.ini"), "w", encoding="utf-8") as f:
            f.write("[General]\r\nActiveCours=%s\r\nRelPath=\r\n\r\n[%s]\r\nNumRendu=1\r\nZoomPct=100\r\n"
                    % (course, course))
        program = Program([args.viewer], dict(env, QUILLMERE_CONFIG=args.config), folder, "quillmere-loaded")
        return program, folder

    try:
        for round_number in range(args.rounds):
            for course in ("Recherche", "Titres"):
                program, folder = start(course, round_number)
                try:
                    found = wait_for(lambda: INDEX_LINE.search(log_text(folder)), 90)
                    if not found:
                        errors.append("%s: no index line in the log within 90 s" % course)
                        continue
                    if course == "Recherche":
                        if int(found.group(1)) != args.slides:
                            errors.append("the index holds %s slides, not %d" % (found.group(1), args.slides))
                        index_ms.append(float(found.group(2)))
                    window = screen.window_of(program.proc.pid)
                    if not window or not screen.focus_course_view(window, 400, 300):
                        errors.append("%s: the window did not come on top" % course)
                        continue
                    time.sleep(1.5)  # the first slide painted, the window settled
                    if course == "Recherche":
                        turns(window, "without")
                        screen.focus_course_view(window, 400, 300)
                        time.sleep(0.6)
                    keys.tap("f", "Control_L", "Shift_L")
                    time.sleep(0.5)
                    for pair in PAIRS if course == "Recherche" else PAIRS[:2]:
                        keys.tap(pair[0])
                        time.sleep(0.4)  # one letter: the tree stays
                        if os.environ.get("QM_SEARCH_SHOT"):  # what the screen shows, for a look
                            screen_shot = os.environ["QM_SEARCH_SHOT"] + "-%s.png" % pair
                            os.system("DISPLAY=%s import -window root %s" % (screen.name, screen_shot))
                        watch.start()
                        pressed = keys.tap(pair[1])
                        time.sleep(1.5)  # long enough for a loaded machine's last change
                        changes = watch.end()
                        if not changes:
                            errors.append("%s %r: the results never showed" % (course, pair))
                        elif course == "Recherche":
                            key_ms.append((changes[-1][0] - pressed) * 1000)
                            say("key %r: %.1f ms" % (pair, key_ms[-1]))
                        keys.tap("BackSpace")
                        keys.tap("BackSpace")
                        time.sleep(0.4)
                    # The memory with a search on screen.
                    keys.tap("a")
                    keys.tap("b")
                    time.sleep(1.0)
                    value = main_pss_mib(program.proc.pid)
                    if value is None:
                        errors.append("%s: the main process's memory cannot be read" % course)
                    else:
                        pss[course].append(value)
                    if course == "Recherche":
                        turns(window, "with")  # the results stay in the tree's place
                finally:
                    program.stop()
    finally:
        watch.close()
        slide_watch.close()
        screen.close()

    a, b = median(pss["Recherche"]), median(pss["Titres"])
    out = {
        "slides": args.slides,
        "search_key_to_results_ms": median(key_ms) and round(median(key_ms), 1),
        "search_key_to_results_samples_ms": [round(v, 1) for v in key_ms],
        "search_index_ms": median(index_ms),
        "search_index_samples_ms": index_ms,
        "search_memory_mib": None if a is None or b is None else round(a - b, 1),
        "main_pss_with_file_mib": [round(v, 1) for v in pss["Recherche"]],
        "main_pss_without_file_mib": [round(v, 1) for v in pss["Titres"]],
        "slide_turn_ms": median(turn_ms["without"]) and round(median(turn_ms["without"]), 1),
        "search_slide_turn_ms": median(turn_ms["with"]) and round(median(turn_ms["with"]), 1),
        "slide_turn_samples_ms": [round(v, 1) for v in turn_ms["without"]],
        "search_slide_turn_samples_ms": [round(v, 1) for v in turn_ms["with"]],
        "errors": errors,
    }
    plain, searching = out["slide_turn_ms"], out["search_slide_turn_ms"]
    out["search_slide_turn_ratio"] = round(searching / plain, 2) if plain and searching else None
    for key in ("search_key_to_results_ms", "search_index_ms", "search_memory_mib", "slide_turn_ms",
                "search_slide_turn_ms", "search_slide_turn_ratio"):
        if out[key] is None:
            errors.append("%s: no sample" % key)
    print(json.dumps(out))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
