#!/usr/bin/env bash
# End-to-end test of a learner whose program is killed while reading (a crash,
# a power cut, a session ended at logoff): the installed program, under Xvfb
# with openbox, reads slides 3 and 4 of the demo course for two seconds each
# from real Right-arrow presses, and is killed with SIGKILL, no close at all.
# What it wrote while reading must hold the place and the slides read, and a
# new start must bring the learner back to slide 4.
#
#   tests/e2e/killed_reading.sh BUILD_DIR
#
# Prints "N passed, M failed" at the end; exits non-zero on any failure.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/e2e-lib.sh
. "$here/e2e-lib.sh"
e2e_take_build_dir "$@"
e2e_in_xvfb 280 1600x1000 xprop openbox
e2e_begin e2e-killed-failure.png

cleanup() {
    e2e_cleanup
    rm -rf "$tmp"
}
trap cleanup EXIT

start_viewer() {
    (cd "$workdir" && exec env QUILLMERE_CONFIG="$tmp/state/quillmere.conf" "$viewer") > "$tmp/viewer.out" 2>&1 &
    viewer_pid=$!
}

# seen_holds RANGES N...: every slide N is inside the stored ranges ("1-3,5").
seen_holds() {
    "$XPYTHON" - "$@" <<'PY'
import sys
seen = set()
for part in sys.argv[1].split(","):
    if "-" in part:
        a, b = part.split("-", 1)
        seen.update(range(int(a), int(b) + 1))
    elif part:
        seen.add(int(part))
sys.exit(0 if all(int(n) in seen for n in sys.argv[2:]) else 1)
PY
}

# --- set-up: window manager, installed program, server, saved at slide 2 ---
e2e_private_home
e2e_start_wm
e2e_install
e2e_serve_content
e2e_write_prefs

start_viewer
wait_for 90 log_has "Le cours est chargé" || abort "log.txt says \"Le cours est chargé\" within 90 s"
wait_for 30 shown 2 || abort "the saved slide (diapo2.jpg) was shown"
main_window="$(wait_window 20 "^Quill Mere - $COURSE")"
[ -n "$main_window" ] || abort "a window titled \"Quill Mere - $COURSE\""
e2e_focus_slide "$main_window"

# --- slides 3 and 4 read for two seconds each, then the kill ---
xdotool key Right
wait_for 20 shown 3 || abort "Right: slide 3 shown"
sleep 2
xdotool key Right
wait_for 20 shown 4 || abort "Right: slide 4 shown"
# Slide 4 counts as read after 1.5 s and is written about a second later.
sleep 3.5
kill -9 "$viewer_pid"
wait "$viewer_pid" 2>/dev/null
viewer_pid=""
pass "the program was killed with SIGKILL on slide 4"

place="$(e2e_pref_value NumRendu)"
if [ "$place" = "4" ]; then pass "pref_user.ini holds NumRendu=4 after the kill"; else fail "pref_user.ini holds NumRendu=4 after the kill (found \"$place\")"; fi
seen="$(e2e_pref_value Vues)"
if seen_holds "$seen" 3 4; then pass "the slides read (3 and 4) are in Vues=$seen"; else fail "the slides read (3 and 4) are in Vues (found \"$seen\")"; fi
if seen_holds "$seen" 5; then fail "slide 5, never shown, is not in Vues=$seen"; else pass "slide 5, never shown, is not in Vues"; fi
if [ -n "$(e2e_pref_value VuesMaj)" ]; then pass "VuesMaj is written"; else fail "VuesMaj is written"; fi

# --- a new start brings the learner back to the slide they were reading ---
mv "$tmp/viewer.out" "$tmp/viewer-killed.out"
start_viewer
wait_for 90 shown 4 || abort "after the kill, a new start shows slide 4"
first="$(grep -m1 -E '^quillmere-loaded 1 .*/abeilles/diapo[0-9]+\.jpg$' "$tmp/viewer.out" | sed 's|.*/||')"
if [ "$first" = "diapo4.jpg" ]; then pass "the first slide of the new start is diapo4.jpg"; else fail "the first slide of the new start is diapo4.jpg (found \"$first\")"; fi

summary
[ "$failed" -eq 0 ]
