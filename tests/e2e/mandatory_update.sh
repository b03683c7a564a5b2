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
source_dir="$(cd "$here/../.." && pwd)"

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build="$(cd "$1" && pwd)"

# The whole test runs inside one private X server.
if [ -z "${QM_E2E_INNER:-}" ]; then
    for tool in xvfb-run xdotool xauth xprop openbox; do
        if ! command -v "$tool" >/dev/null; then
            echo "e2e: $tool is missing (scripts/bootstrap installs it)" >&2
            echo "0 passed, 1 failed"
            exit 1
        fi
    done
    export QM_E2E_INNER=1
    exec timeout -k 10 200 xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" bash "$0" "$build"
fi

# shellcheck source=demo/demo-lib.sh
. "$source_dir/demo/demo-lib.sh"

COURSE="Les abeilles et la ruche"
READING_S=4 # how long the learner reads the message; the loading delay is 300 ms
passed=0
failed=0
viewer_pid=""
wm_pid=""
tmp="$(mktemp -d)"

pass() { passed=$((passed + 1)); echo "PASS: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }
summary() { echo "$passed passed, $failed failed"; }

cleanup() {
    if [ "$failed" -gt 0 ] && command -v import >/dev/null; then
        import -window root "$build/e2e-mandatory-failure.png" 2>/dev/null \
            && echo "screen at the failure: $build/e2e-mandatory-failure.png"
    fi
    if [ -n "$viewer_pid" ] && kill -0 "$viewer_pid" 2>/dev/null; then
        kill "$viewer_pid" 2>/dev/null
        sleep 1
        kill -9 "$viewer_pid" 2>/dev/null
        wait "$viewer_pid" 2>/dev/null
    fi
    if [ -n "$wm_pid" ]; then
        kill "$wm_pid" 2>/dev/null
        wait "$wm_pid" 2>/dev/null
    fi
    qm_stop_server
    if [ "$failed" -gt 0 ] && [ -d "$tmp" ]; then
        echo "--- log.txt ---"; tr -d '\r' < "$tmp/work/log.txt" 2>/dev/null | tail -n 40
        echo "--- viewer output ---"; grep -v '^ *\*\|^$' "$tmp/viewer.out" 2>/dev/null | tail -n 30
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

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
viewer_gone() { ! kill -0 "$viewer_pid" 2>/dev/null; }
windows_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# No process runs from the installed program any more (its browser processes included).
no_leftovers() { ! pgrep -f -- "$tmp/prefix/" >/dev/null 2>&1; }

# --- set-up: window manager, installed program, server, content, settings ---
mkdir -p "$tmp/state" "$tmp/work" "$tmp/home"
rm -f "$build/e2e-mandatory-failure.png"
export HOME="$tmp/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME
qm_private_runtime "$tmp/runtime"

openbox > "$tmp/openbox.out" 2>&1 &
wm_pid=$!
wait_for 20 wm_running || abort "openbox runs"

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
printf '[quillmere]\r\nversion=4.6.0\r\nmandatory=true\r\nlast=obligatoire\r\n' > "$tmp/state/content/versions.txt"

printf '[General]\r\nActiveCours=%s\r\nRelPath=\r\n\r\n[%s]\r\nNumRendu=2\r\n' "$COURSE" "$COURSE" \
    > "$tmp/work/pref_user.ini"
mkdir -p "$tmp/work/cef/cache/Sous-dossier"
echo "vieux" > "$tmp/work/cef/cache/entree.bin"
echo "vieux" > "$tmp/work/cef/cache/Sous-dossier/autre.bin"

# --- the update message, read for a while ---
(cd "$tmp/work" && exec env QUILLMERE_CONFIG="$tmp/state/quillmere.conf" "$viewer") > "$tmp/viewer.out" 2>&1 &
viewer_pid=$!

message="$(wait_for 60 windows_named "^Quillmere$" >/dev/null && windows_named "^Quillmere$" | head -n 1)"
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

if wait_for 60 viewer_gone; then
    wait "$viewer_pid"
    status=$?
    viewer_pid=""
    check "the program ended with status 0" test "$status" -eq 0
else
    abort "the program ends within 60 s of the answer"
fi
check "no process of the program is left" wait_for 10 no_leftovers

# --- what the program left behind ---
check "no course was loaded, before or after the message" \
    eval '! log_has "Browser initialisé" && ! log_has "Le cours est chargé"'

# The close logs "Fermeture", then saving the preferences logs its own line:
# these are the log's last two lines.
stamp='[0-9]{2}\.[0-9]{2}\.[0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}'
last_two="$(tail -n 2 "$tmp/work/log.txt")"
expected_end="^$stamp  Fermeture "$'\r\n'"$stamp  Sauve les préférences utilisateur "$'\r'"$"
if [[ "$last_two" =~ $expected_end ]]; then
    pass "log.txt ends with \"Fermeture \" then the preferences' save"
else
    fail "log.txt ends with \"Fermeture \" then the preferences' save; last lines: $(printf '%q' "$last_two")"
fi
check "pref_user.ini still names the course" grep -q "ActiveCours=$COURSE" "$tmp/work/pref_user.ini"

if [ -d "$tmp/work/cef/cache" ] && [ -z "$(ls -A "$tmp/work/cef/cache")" ]; then
    pass "cef/cache exists and is empty"
else
    fail "cef/cache exists and is empty (holds: $(ls -A "$tmp/work/cef/cache" 2>&1 | tr '\n' ' '))"
fi

summary
[ "$failed" -eq 0 ]
