#!/usr/bin/env bash
# End-to-end test of the real program, installed as a package would install it:
# the viewer runs under Xvfb against the demo content on the local HTTPS
# server, opens the course named in pref_user.ini at its saved slide, gets two
# real Right-arrow key presses, is asked to close like a window manager does,
# and the quit question is answered "Oui" from the keyboard. Then the saved
# slide, the log's last line and the emptied cef/cache are checked.
#
#   tests/e2e/run.sh BUILD_DIR
#
# Prints "N passed, M failed" at the end; exits non-zero on any failure.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/e2e-lib.sh
. "$here/e2e-lib.sh"
e2e_take_build_dir "$@"
e2e_in_xvfb 280 1280x1024
e2e_begin e2e-failure.png

cleanup() {
    e2e_cleanup
    rm -rf "$tmp"
}
trap cleanup EXIT

# --- set-up: installed program, server, content, settings, working folder ---
e2e_private_home
e2e_install
e2e_serve_content
e2e_write_prefs
e2e_stale_cache

# --- the course named in the preferences loads by itself ---
(cd "$workdir" && exec env QUILLMERE_CONFIG="$tmp/state/quillmere.conf" "$viewer") > "$tmp/viewer.out" 2>&1 &
viewer_pid=$!

if wait_for 90 log_has "Le cours est chargé"; then
    pass "log.txt says \"Le cours est chargé\""
else
    abort "log.txt says \"Le cours est chargé\" within 90 s"
fi
if log_has "Charge le cours  $COURSE"; then
    pass "log.txt says \"Charge le cours \" with \"$COURSE\""
else
    fail "log.txt says \"Charge le cours \" with \"$COURSE\""
fi
if wait_for 30 shown 2; then
    pass "the saved slide (diapo2.jpg) was shown"
else
    abort "the saved slide (diapo2.jpg) was shown"
fi

# --- two Right-arrow key presses move two slides ---
main_window="$(wait_window 20 "^Quill Mere - $COURSE")"
[ -n "$main_window" ] || abort "a window titled \"Quill Mere - $COURSE\""
# The keys go to the widget with the keyboard focus, which need not be the
# course browser: a middle click on the slide gives it the focus.
e2e_focus_slide "$main_window"
if shown 3; then abort "the middle click moved no slide"; fi
xdotool key --delay 300 Right
if wait_for 20 shown 3; then
    pass "first Right key press: slide 3 shown"
else
    abort "first Right key press: slide 3 shown"
fi
xdotool key --delay 300 Right
if wait_for 20 shown 4; then
    pass "second Right key press: slide 4 shown"
else
    abort "second Right key press: slide 4 shown"
fi
if shown 5; then fail "no slide beyond 4 shown"; else pass "no slide beyond 4 shown"; fi
sleep 1

# --- closing: a close request, then "Oui" to the quit question ---
close_and_answer_oui "$main_window"
expect_viewer_ends "\"Oui\""

# --- what the program left behind ---
saved="$(e2e_pref_value NumRendu)"
if [ "$saved" = "4" ]; then pass "pref_user.ini holds NumRendu=4"; else fail "pref_user.ini holds NumRendu=4 (found \"$saved\")"; fi

# Closing logs "Fermeture", then saves the preferences: the log's last two
# lines, and the file ends in CRLF.
if log_ends_with_close && [ "$(tail -c 2 "$workdir/log.txt" | od -An -c | tr -d ' ')" = '\r\n' ]; then
    pass "log.txt ends with \"Fermeture \" and the preferences' save (CRLF)"
else
    fail "log.txt ends with \"Fermeture \" and the preferences' save (CRLF); last lines: $(printf '%q' "$(log_end)")"
fi

check_cache_emptied "cef/cache exists and is empty"

summary
[ "$failed" -eq 0 ]
