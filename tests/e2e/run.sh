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
source_dir="$(cd "$here/../.." && pwd)"

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build="$(cd "$1" && pwd)"

# The whole test runs inside one private X server.
if [ -z "${QM_E2E_INNER:-}" ]; then
    for tool in xvfb-run xdotool xauth; do
        if ! command -v "$tool" >/dev/null; then
            echo "e2e: $tool is missing (scripts/bootstrap installs it)" >&2
            echo "0 passed, 1 failed"
            exit 1
        fi
    done
    export QM_E2E_INNER=1
    exec timeout -k 10 280 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" "$build"
fi

# shellcheck source=demo/demo-lib.sh
. "$source_dir/demo/demo-lib.sh"

COURSE="Les abeilles et la ruche"
XPYTHON=/usr/bin/python3 # the system's, which has python3-xlib
passed=0
failed=0
viewer_pid=""
tmp="$(mktemp -d)"

pass() { passed=$((passed + 1)); echo "PASS: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
summary() { echo "$passed passed, $failed failed"; }

cleanup() {
    if [ "$failed" -gt 0 ] && command -v import >/dev/null; then
        import -window root "$build/e2e-failure.png" 2>/dev/null \
            && echo "screen at the failure: $build/e2e-failure.png"
    fi
    if [ -n "$viewer_pid" ] && kill -0 "$viewer_pid" 2>/dev/null; then
        kill "$viewer_pid" 2>/dev/null
        sleep 1
        kill -9 "$viewer_pid" 2>/dev/null
        wait "$viewer_pid" 2>/dev/null
    fi
    qm_stop_server
    if [ "$failed" -gt 0 ] && [ -d "$tmp" ]; then
        echo "--- log.txt ---"; tr -d '\r' < "$tmp/work/log.txt" 2>/dev/null | tail -n 40
        echo "--- requests ---"; tail -n 30 "$tmp/requests.log" 2>/dev/null
        echo "--- viewer output ---"; grep -v '^ *\*\|^$' "$tmp/viewer.out" 2>/dev/null | tail -n 30
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# Stops the test at a failed step that the later ones depend on.
abort() {
    fail "$*"
    summary
    exit 1
}

# wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds.
wait_for() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    while [ "$SECONDS" -lt "$end" ]; do
        if "$@"; then return 0; fi
        sleep 0.2
    done
    "$@"
}

log_has() { [ -f "$tmp/work/log.txt" ] && tr -d '\r' < "$tmp/work/log.txt" | grep -q -- "$1"; }
fetched() { [ -f "$tmp/requests.log" ] && grep -Eq "^GET /+abeilles/diapo$1\.jpg 200$" "$tmp/requests.log"; }
viewer_gone() { ! kill -0 "$viewer_pid" 2>/dev/null; }
window_named() { xdotool search --name "$1" 2>/dev/null | head -n 1; }

# --- set-up: installed program, server, content, settings, working folder ---
mkdir -p "$tmp/state" "$tmp/work" "$tmp/home"
rm -f "$build/e2e-failure.png"
export HOME="$tmp/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME
qm_private_runtime "$tmp/runtime"

if ! cmake --install "$build" --prefix "$tmp/prefix" > "$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    abort "cmake --install into a temporary prefix"
fi
viewer="$tmp/prefix/bin/quillmere"
cipher="$tmp/prefix/bin/quillmere-cipher"
{ [ -x "$viewer" ] && [ -x "$cipher" ]; } || abort "installed prefix holds bin/quillmere and bin/quillmere-cipher"

qm_make_certs "$tmp/state" || abort "demo certificates"
QM_DEMO_PASSWORD="$(qm_new_password)"
export QM_DEMO_PASSWORD
qm_start_server "$tmp/state" 0 "$tmp/requests.log" || abort "content server starts"
qm_build_content "$tmp/state" "$QM_PORT" "$build/e2e-pictures" || abort "demo content"
qm_write_settings "$tmp/state" "$QM_PORT" "$cipher" 300 || abort "deployment settings"

printf '[General]\r\nActiveCours=%s\r\nRelPath=\r\n\r\n[%s]\r\nNumRendu=2\r\n' "$COURSE" "$COURSE" \
    > "$tmp/work/pref_user.ini"
mkdir -p "$tmp/work/cef/cache/Sous-dossier"
echo "vieux" > "$tmp/work/cef/cache/entree.bin"
echo "vieux" > "$tmp/work/cef/cache/Sous-dossier/autre.bin"

# --- the course named in the preferences loads by itself ---
(cd "$tmp/work" && exec env QUILLMERE_CONFIG="$tmp/state/quillmere.conf" "$viewer") > "$tmp/viewer.out" 2>&1 &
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
if wait_for 30 fetched 2; then
    pass "the saved slide (diapo2.jpg) was fetched"
else
    abort "the saved slide (diapo2.jpg) was fetched"
fi

# --- two Right-arrow key presses move two slides ---
main_window="$(wait_for 20 window_named "^Quill Mere - $COURSE" >/dev/null && window_named "^Quill Mere - $COURSE")"
[ -n "$main_window" ] || abort "a window titled \"Quill Mere - $COURSE\""
xdotool windowraise "$main_window" windowfocus --sync "$main_window" || abort "focus the main window"
# The keys go to the widget with the keyboard focus, which need not be the
# course browser. A middle click on a picture slide moves nothing (and the page
# never sees it) but gives the browser the focus. The browser fills the window's
# left part below the tab bar, so 100 px in and 150 px down is on the slide.
eval "$(xdotool getwindowgeometry --shell "$main_window")"
# shellcheck disable=SC2153 # X, Y come from getwindowgeometry --shell
xdotool mousemove --sync $((X + 100)) $((Y + 150)) click 2 || abort "middle click on the slide"
sleep 1
if fetched 3; then abort "the middle click moved no slide"; fi
xdotool key --delay 300 Right
if wait_for 20 fetched 3; then
    pass "first Right key press: slide 3 fetched"
else
    abort "first Right key press: slide 3 fetched"
fi
xdotool key --delay 300 Right
if wait_for 20 fetched 4; then
    pass "second Right key press: slide 4 fetched"
else
    abort "second Right key press: slide 4 fetched"
fi
if fetched 5; then fail "no slide beyond 4 fetched"; else pass "no slide beyond 4 fetched"; fi
sleep 1

# --- closing: a close request, then "Oui" to the quit question ---
"$XPYTHON" "$here/close_window.py" "$main_window" || abort "send WM_DELETE_WINDOW to the main window"
question="$(wait_for 20 window_named "^Question" >/dev/null && window_named "^Question")"
if [ -n "$question" ]; then
    pass "closing asks the quit question"
else
    abort "closing asks the quit question"
fi
xdotool windowfocus --sync "$question" || abort "focus the quit question"
xdotool key alt+o
if wait_for 60 viewer_gone; then
    wait "$viewer_pid"
    status=$?
    viewer_pid=""
    if [ "$status" -eq 0 ]; then pass "the program ended with status 0"; else fail "the program ended with status $status"; fi
else
    abort "the program ends within 60 s of \"Oui\""
fi

# --- what the program left behind ---
saved="$("$XPYTHON" - "$tmp/work/pref_user.ini" "$COURSE" <<'PY'
import sys
section, value = None, ""
for line in open(sys.argv[1], encoding="utf-8"):
    line = line.strip()
    if line.startswith("[") and line.endswith("]"):
        section = line[1:-1].strip()
    elif section is not None and section.lower() == sys.argv[2].lower() and "=" in line:
        key, _, v = line.partition("=")
        if key.strip().lower() == "numrendu":
            value = v.strip()
            break
print(value)
PY
)"
if [ "$saved" = "4" ]; then pass "pref_user.ini holds NumRendu=4"; else fail "pref_user.ini holds NumRendu=4 (found \"$saved\")"; fi

# Closing logs "Fermeture", then saves the preferences, which logs its own
# line: so these are the log's last two lines, each ending in CRLF.
stamp='[0-9]{2}\.[0-9]{2}\.[0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}'
last_two="$(tail -n 2 "$tmp/work/log.txt")"
expected_end="^$stamp  Fermeture "$'\r\n'"$stamp  Sauve les préférences utilisateur "$'\r'"$"
if [[ "$last_two" =~ $expected_end ]] && [ "$(tail -c 2 "$tmp/work/log.txt" | od -An -c | tr -d ' ')" = '\r\n' ]; then
    pass "log.txt ends with \"Fermeture \" and the preferences' save (CRLF)"
else
    fail "log.txt ends with \"Fermeture \" and the preferences' save (CRLF); last lines: $(printf '%q' "$last_two")"
fi

if [ -d "$tmp/work/cef/cache" ] && [ -z "$(ls -A "$tmp/work/cef/cache")" ]; then
    pass "cef/cache exists and is empty"
else
    fail "cef/cache exists and is empty (holds: $(ls -A "$tmp/work/cef/cache" 2>&1 | tr '\n' ' '))"
fi

summary
[ "$failed" -eq 0 ]
