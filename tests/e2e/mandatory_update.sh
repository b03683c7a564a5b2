#!/usr/bin/env bash
# End-to-end test of a mandatory update, with the real program installed as a
# package would install it: the version list on the local HTTPS server names a
# newer, mandatory version and pref_user.ini names a course, and the loading
# delay is short. The learner reads the update message for a few seconds (on
# Xvfb with openbox), during which no main window, course or other message may
# appear, then presses Enter. The program must then end the way every close
# ends: "Fermeture", the preferences saved, cef/cache emptied, no process left.
#
#   tests/e2e/mandatory_update.sh BUILD_DIR
#
# Prints "N passed, M failed" at the end; exits non-zero on any failure.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/e2e-lib.sh
. "$here/e2e-lib.sh"
e2e_take_build_dir "$@"
e2e_in_xvfb 200 1600x1000 xprop openbox
e2e_begin e2e-mandatory-failure.png

READING_S=4 # how long the learner reads the message; the loading delay is 300 ms

cleanup() {
    e2e_cleanup
    rm -rf "$tmp"
}
trap cleanup EXIT

# No process runs from the installed program any more (its browser processes included).
no_leftovers() { ! pgrep -f -- "$tmp/prefix/" >/dev/null 2>&1; }

# --- set-up: window manager, installed program, server, content, settings ---
e2e_private_home
e2e_start_wm
e2e_install
e2e_serve_content
printf '[quillmere]\r\nversion=4.6.0\r\nmandatory=true\r\nlast=obligatoire\r\n' > "$tmp/state/content/versions.txt"

e2e_write_prefs
e2e_stale_cache

# --- the update message, read for a while ---
(cd "$workdir" && exec env QUILLMERE_CONFIG="$tmp/state/quillmere.conf" "$viewer") > "$tmp/viewer.out" 2>&1 &
viewer_pid=$!

message="$(wait_window 60 "^Quillmere$")"
[ -n "$message" ] || abort "the update message shows within 60 s"
log_has "Version 4.6.0 Actuelle:4.5.0 obligatoire" || abort "the message is the update check's (log: \"Version 4.6.0 ...\")"
pass "the update message shows"

sleep "$READING_S"
check "nothing else shows while the message is open (one window of the program)" \
    test "$(windows_named "^Quill" | wc -l)" -eq 1
check "no course is loaded behind the message" eval '! log_has "Browser initialisé" && ! log_has "Charge le cours"'

xdotool windowactivate --sync "$message" 2>/dev/null || xdotool windowfocus --sync "$message" \
    || abort "focus the update message"
xdotool key Return

expect_viewer_ends "the answer"
check "no process of the program is left" wait_for 10 no_leftovers

# --- what the program left behind ---
check "no course was loaded, before or after the message" \
    eval '! log_has "Browser initialisé" && ! log_has "Le cours est chargé"'

if log_ends_with_close; then
    pass "log.txt ends with \"Fermeture \" then the preferences' save"
else
    fail "log.txt ends with \"Fermeture \" then the preferences' save; last lines: $(printf '%q' "$(log_end)")"
fi
check "pref_user.ini still names the course" grep -q "ActiveCours=$COURSE" "$workdir/pref_user.ini"

check_cache_emptied "cef/cache exists and is empty"

summary
[ "$failed" -eq 0 ]
