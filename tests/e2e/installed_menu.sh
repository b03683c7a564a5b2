#!/usr/bin/env bash
# End-to-end test of the installed program started as the desktop menu starts
# it: the desktop entry's Exec line, run in the learner's home folder. Under
# Xvfb with openbox and real X input:
#   1. a first start without deployment settings shows, once, the notice that
#      names where the program looked; it creates the per-user folder and writes
#      its log there;
#   2. a learner of an earlier version, whose pref_user.ini and log.txt lie at
#      the top of the home folder: a start with settings takes both into the
#      per-user folder (logged once), restores the course they name, moves one
#      slide with the Right key, then moves with the
#      keyboard alone (Tab to "▶" and Space, Shift+Tab to "◀" and Enter), and on
#      closing saves the preferences and empties cef/cache there.
# Nothing new appears at the top of the home folder.
#
#   tests/e2e/installed_menu.sh BUILD_DIR
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/e2e-lib.sh
. "$here/e2e-lib.sh"
e2e_take_build_dir "$@"
e2e_in_xvfb 280 1600x1000 xwininfo xprop openbox
e2e_begin installed-menu-failure.png

home="$tmp/home"
peruser="$home/.local/share/quillmere"
workdir="$peruser" # the program's own folder when started from the menu

cleanup() {
    e2e_cleanup
    if [ "$failed" -gt 0 ] && [ -d "$tmp" ]; then
        echo "--- home ---"; (cd "$home" && find . -maxdepth 4 | sort | head -n 40)
        echo "--- pref_user.ini ---"; tr -d '\r' < "$peruser/pref_user.ini" 2>/dev/null
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# shellcheck disable=SC2012 # compared line by line; home's top holds plain names
home_top() { (cd "$home" && ls -A | sort); }

# The desktop entry's command, started the way a menu starts it: from the home folder.
start_from_menu() { # start_from_menu [VAR=VALUE...]
    (cd "$home" && exec env PATH="$tmp/prefix/bin:$PATH" "$@" sh -c "$exec_line") > "$tmp/viewer.out" 2>&1 &
    viewer_pid=$!
}

# Asks the main window to close and answers "Oui" to the quit question.
quit_viewer() {
    local main_window question
    main_window="$(window_named "^Quill Mere")"
    [ -n "$main_window" ] || return 1
    "$XPYTHON" "$here/close_window.py" "$main_window" || return 1
    question="$(wait_window 20 "^Question")" || return 1
    xdotool windowactivate --sync "$question" 2>/dev/null || xdotool windowfocus --sync "$question" || return 1
    xdotool key alt+o
    wait_for 60 viewer_gone || return 1
    wait "$viewer_pid"
    local status=$?
    viewer_pid=""
    [ "$status" -eq 0 ]
}

# --- set-up: an installed prefix, a fresh home, a window manager ---
e2e_private_home
e2e_start_wm
e2e_install
entry="$tmp/prefix/share/applications/quillmere.desktop"
exec_line="$(sed -n 's/^Exec=//p' "$entry")"
[ -n "$exec_line" ] || abort "the installed desktop entry has an Exec line"
if grep -q '^Path=' "$entry"; then fail "the desktop entry sets no Path= (the menu starts it in the home folder)"; fi
if [ -e /etc/quillmere/quillmere.conf ]; then
    abort "this machine has /etc/quillmere/quillmere.conf: the first start would not lack settings"
fi
echo "Exec line: $exec_line"
before="$(home_top)"

# --- 1. first start, no deployment settings ---
start_from_menu
if wait_for 60 window_named "^Quillmere$" >/dev/null; then
    pass "a message box titled \"Quillmere\" opens at the first start"
else
    abort "a message box titled \"Quillmere\" opens at the first start"
fi
check "the per-user folder was created, mode 700" test "$(stat -c %a "$peruser" 2>/dev/null)" = 700
check "the log, in the per-user folder, holds the notice naming the three places and the example" \
    log_has "Aucun paramètre de déploiement n'a été trouvé. Emplacements consultés : - la variable QUILLMERE_CONFIG : non définie - à côté du programme : $tmp/prefix/bin/quillmere.conf - /etc/quillmere/quillmere.conf Un exemple commenté se trouve dans $tmp/prefix/share/doc/quillmere/quillmere.conf.example."
# The learner reads it: the box stays, alone, while events run.
sleep 3
check "the notice is still open after the reading time, and only once" test "$(windows_named "^Quillmere$" | wc -l)" -eq 1
notice="$(window_named "^Quillmere$")"
xdotool windowactivate --sync "$notice" 2>/dev/null || xdotool windowfocus --sync "$notice"
xdotool key Return
if wait_for 30 window_named "^Quill Mere" >/dev/null; then pass "the main window opens after the notice"; else abort "the main window opens after the notice"; fi
sleep 3
check "the notice was shown once" test -z "$(windows_named "^Quillmere$")"
check "no request to a made-up server address was logged as failed" bash -c "! tr -d '\r' < '$peruser/log.txt' | grep -q 'Erreur Https'"
check "the first start closes normally" quit_viewer
check "log.txt is in the per-user folder" test -f "$peruser/log.txt"
check "the quit was logged there" log_has "Fermeture"

# --- 2. a start with settings, an earlier version's files in the home folder ---
e2e_serve_content
check "the first start left no pref_user.ini in the per-user folder" test ! -e "$peruser/pref_user.ini"
# As right after the update: the per-user folder holds none of the learner's files yet.
rm -f "$peruser/log.txt"
e2e_write_prefs
mv "$workdir/pref_user.ini" "$home/pref_user.ini"
earlier_prefs="$(cat "$home/pref_user.ini")"
printf '14.12.2024, 09:05:03\r\n14.12.2024, 09:05:04  Fermeture \r\n' > "$home/log.txt"
e2e_stale_cache

start_from_menu QUILLMERE_CONFIG="$tmp/state/quillmere.conf"
if wait_for 90 log_has "Le cours est chargé"; then pass "the course named in the per-user pref_user.ini loads"; else abort "the course named in the per-user pref_user.ini loads"; fi
check "its saved slide (diapo2.jpg) was shown" wait_for 30 shown 2
check "the earlier files are no longer at the top of the home folder" test ! -e "$home/pref_user.ini" -a ! -e "$home/log.txt"
# Every line of it, that is (line ends aside): the slides seen are saved about
# a second after a course loads, so the file may already have been rewritten.
holds_earlier_prefs() {
    local line now
    now="$(tr -d '\r' < "$peruser/pref_user.ini")"
    while IFS= read -r line; do
        line="${line%$'\r'}"
        [ -z "$line" ] || grep -qxF -- "$line" <<<"$now" || return 1
    done <<<"$earlier_prefs"
}
check "the earlier pref_user.ini is in the per-user folder" holds_earlier_prefs
check "the move was logged once" \
    test "$(tr -d '\r' < "$peruser/log.txt" | grep -c "Fichiers d'une version précédente repris de $home : pref_user.ini, log.txt")" -eq 1
check "no notice about deployment settings with a settings file" bash -c "! tr -d '\r' < '$peruser/log.txt' | grep -q 'paramètre de déploiement'"
main_window="$(window_named "^Quill Mere - $COURSE")"
[ -n "$main_window" ] || abort "a window titled \"Quill Mere - $COURSE\""
xdotool windowactivate --sync "$main_window" 2>/dev/null || xdotool windowfocus --sync "$main_window"
eval "$(xdotool getwindowgeometry --shell "$main_window")"
# shellcheck disable=SC2153 # X, Y come from getwindowgeometry --shell
xdotool mousemove --sync $((X + 100)) $((Y + 150)) click 2 # focus into the slide without moving
sleep 1
xdotool key Right
check "the Right key moves to slide 3" wait_for 20 shown 3
sleep 1

# The keyboard alone: a click in the slide-number box (34 px above the
# window's bottom edge, 33 px from its left edge), then Tab passes the scroll
# bar, the search field, the chapter tree, "-" and "+" and reaches "◀" then "▶".
read -r abs_x abs_y < <(xwininfo -id "$main_window" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END{print x, y}')
eval "$(xdotool getwindowgeometry --shell "$main_window")"
xdotool mousemove --sync $((abs_x + 33)) $((abs_y + HEIGHT - 34)) click 1
sleep 1
xdotool key --delay 250 Tab Tab Tab Tab Tab Tab Tab space
check "Tab seven times from the slide-number box, then Space, presses \"▶\": slide 4" wait_for 20 shown 4
sleep 1
xdotool key --delay 250 shift+Tab Return
sleep 2
check "the second start closes normally" quit_viewer
check "Shift+Tab, then Enter, pressed \"◀\": pref_user.ini in the per-user folder holds slide 3" \
    bash -c "tr -d '\r' < '$peruser/pref_user.ini' | grep -qx 'NumRendu=3'"
check "pref_user.ini was written by the program (tree width saved)" grep -qi '^treeview.width=' "$peruser/pref_user.ini"
check_cache_emptied "cef/cache in the per-user folder exists and is empty"

# --- the home folder's top ---
after="$(home_top)"
# Allowed: the XDG folders, and the certificate store that the embedded
# Chromium engine itself keeps in ~/.pki (as every Chromium-based program does).
new="$(comm -13 <(echo "$before") <(echo "$after") | grep -vxE '\.(local|cache|config|pki)' || true)"
check "nothing new at the top of the home folder (found: ${new:-nothing})" test -z "$new"
for f in log.txt pref_user.ini cef; do
    check "no $f at the top of the home folder" test ! -e "$home/$f"
done

summary
[ "$failed" -eq 0 ]
