#!/usr/bin/python3
"""Where a slide turn's time goes, thread by thread (a diagnostic).

Reads the learner driver's verbose log, taken with QM_LEARNER_THREADS=1, and
the scheduler's switches recorded on the same clock during that run:

  perf record -k CLOCK_MONOTONIC -e sched:sched_switch -a -o /tmp/s.data &
  QM_LEARNER_VERBOSE=1 QM_LEARNER_THREADS=1 QM_LEARNER_KINDS=Images \\
      build/bench/quillmere-bench --quick --learner-only 2>/tmp/run.log
  (stop perf with SIGINT)
  perf script -i /tmp/s.data -F comm,pid,tid,time,event,trace > /tmp/s.txt
  bench/outside/turn_timeline.py /tmp/run.log /tmp/s.txt viewer

For each key press of the side, prints when each thread of the program's tree
that used CPU in the turn ran (ms from the key), up to the settled frame, with
the turn's request, load finished and settled-pixels times.
"""
import argparse
import collections
import re

SAMPLE = re.compile(r"learner: (\S+) (\S+): request (\S+), pixels \S+ / (\S+), shown (\S+)")
TURN = re.compile(r"learner: (\S+) (\S+): turn at ([\d.]+), CPU by thread \(ms\): (.*)")
SWITCH = re.compile(r"\s*(.+?)\s+\d+/\d+\s+([\d.]+):\s+sched:sched_switch:.*prev_pid=(\d+) .*next_pid=(\d+) ")


def turns(log, side):
    """[(press time, path, request, shown, pixels, {tid: thread name})] of one side."""
    out, last = [], {}
    for line in open(log, encoding="utf-8", errors="replace"):
        m = SAMPLE.match(line)
        if m and m.group(1) == side:
            last[m.group(2)] = m.group(3, 5, 4)
            continue
        m = TURN.match(line)
        if m and m.group(1) == side and m.group(2) in last:
            names = {int(t): n for n, t in re.findall(r"(\S+)\[(\d+)\] [\d.]+", m.group(4))}
            request, shown, pixels = last.pop(m.group(2))
            out.append((float(m.group(3)), m.group(2), request, shown, pixels, names))
    return out


def runs(switches, start, end):
    """{tid: [(from, to)]} of the threads that ran between start and end (seconds)."""
    running, out = {}, collections.defaultdict(list)
    for line in open(switches, encoding="utf-8", errors="replace"):
        m = SWITCH.match(line)
        if not m:
            continue
        t = float(m.group(2))
        if t > end:
            break
        prev, following = int(m.group(3)), int(m.group(4))
        if prev in running and t > start:
            out[prev].append((running[prev], t))
        running.pop(prev, None)
        running[following] = t
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("log")
    ap.add_argument("switches", help="perf script output of sched:sched_switch")
    ap.add_argument("side", help="viewer, baseline_software, ...")
    args = ap.parse_args()
    for pressed, path, request, shown, pixels, names in turns(args.log, args.side):
        if pixels == "None":
            continue
        end = pressed + float(pixels) / 1000 + 0.005
        print("%s at %.3f: request %s, load finished %s, settled pixels %s ms" % (path, pressed, request, shown, pixels))
        ran = runs(args.switches, pressed - 0.002, end)
        rows = []
        for tid, name in names.items():
            spans = []
            for a, b in sorted(ran.get(tid, [])):
                a, b = (max(a, pressed) - pressed) * 1000, (b - pressed) * 1000
                if spans and a - spans[-1][1] < 1.0:
                    spans[-1][1] = b
                else:
                    spans.append([a, b])
            busy = sum(b - a for a, b in spans)
            if busy >= 0.3:
                rows.append((spans[0][0], name, tid, busy, spans))
        for first, name, tid, busy, spans in sorted(rows):
            print("  %-34s %6.1f ms: %s" % ("%s[%d]" % (name, tid), busy,
                                           " ".join("%.0f-%.0f" % (a, b) for a, b in spans)))


if __name__ == "__main__":
    main()
