# shellcheck shell=bash
# Shared by the end-to-end tests in this folder: running inside a private X
# server, the PASS/FAIL counters, waiting, the installed program in a
# temporary prefix, the demo content server and the way out (screenshot and
# logs on a failure). Source it from bash, first thing in the test:
#
#   here="$(cd "$(dirname "$0")" && pwd)"
#   . "$here/e2e-lib.sh"
#   e2e_take_build_dir "$@"             # sets build
#   e2e_in_xvfb SECONDS WxH [TOOL...]   # runs the script again under Xvfb
#   e2e_begin FAILURE_PNG               # sets tmp, workdir and the counters
#
# The viewer's working folder (log.txt, pref_user.ini, cef/) is $workdir;
# the viewer's process id goes in viewer_pid, openbox's in wm_pid.

E2E_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=demo/demo-lib.sh
. "$E2E_DIR/../../demo/demo-lib.sh"
# shellcheck source=tests/learner/xsession.sh
. "$E2E_DIR/../learner/xsession.sh"

COURSE="Les abeilles et la ruche" # the demo's course
XPYTHON=/usr/bin/python3           # the system's, which has python3-xlib

# e2e_take_build_dir ARGS...: sets build from the one argument, a folder.
e2e_take_build_dir() {
    if [ $# -ne 1 ] || [ ! -d "$1" ]; then
        echo "usage: $0 BUILD_DIR" >&2
        exit 2
    fi
    build="$(cd "$1" && pwd)"
}

# e2e_in_xvfb SECONDS WxH [TOOL...]: the whole test runs inside one private X
# server (WxH screen, no TCP) and ends after SECONDS at the latest. Outside it,
# this checks the tools and starts the script again there; inside, it returns.
e2e_in_xvfb() {
    [ -z "${QM_E2E_INNER:-}" ] || return 0
    local limit=$1 screen=$2 tool
    shift 2
    for tool in xvfb-run xdotool xauth "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "e2e: $tool is missing (scripts/bootstrap installs it)" >&2
            echo "0 passed, 1 failed"
            exit 1
        fi
    done
    export QM_E2E_INNER=1
    exec timeout -k 10 "$limit" xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" bash "$0" "$build"
}

# e2e_begin FAILURE_PNG: a fresh temporary folder and counters; the screen is
# saved as $build/FAILURE_PNG when the test fails.
e2e_begin() {
    passed=0
    failed=0
    viewer_pid=""
    wm_pid=""
    tmp="$(mktemp -d)"
    workdir="$tmp/work"
    failure_png="$build/$1"
    export QUILLMERE_REPORT_LOADS=1 # the slides shown, on the viewer's standard error (see shown)
    rm -f "$failure_png"
}

pass() { passed=$((passed + 1)); echo "PASS: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
summary() { echo "$passed passed, $failed failed"; }
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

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

log_has() { [ -f "$workdir/log.txt" ] && tr -d '\r' < "$workdir/log.txt" | grep -q -- "$1"; }
# shown N: the course browser has shown the demo course's slide N. The program says so on standard
# error for each load its course browser finished (QUILLMERE_REPORT_LOADS, set by e2e_begin); the
# server's log cannot tell, as a slide fetched ahead is shown from the browser's memory.
shown() { [ -f "$tmp/viewer.out" ] && grep -Eq "^quillmere-loaded 1 .*/abeilles/diapo$1\.jpg$" "$tmp/viewer.out"; }
viewer_gone() { ! kill -0 "$viewer_pid" 2>/dev/null; }
# windows_named PATTERN: the visible windows whose title (_NET_WM_NAME) matches, whatever the locale.
windows_named() { "$XPYTHON" "$E2E_DIR/windows_named.py" "$1" 2>/dev/null; }
window_named() { windows_named "$1" | head -n 1; }
# wait_window SECONDS PATTERN: prints the first window so named once it shows.
wait_window() { wait_for "$1" window_named "$2" >/dev/null && window_named "$2"; }

# --- set-up ---

# A fresh home and private runtime folder; no settings from the caller's.
e2e_private_home() {
    mkdir -p "$tmp/state" "$tmp/work" "$tmp/home"
    export HOME="$tmp/home"
    unset XDG_CONFIG_HOME XDG_DATA_HOME QUILLMERE_CONFIG
    qm_private_runtime "$tmp/runtime"
}

# Starts openbox and waits until it manages the screen.
e2e_start_wm() {
    ql_start_wm "$tmp/openbox.out" || abort "openbox runs"
    wm_pid=$QL_OPENBOX_PID
}

# Installs the build into $tmp/prefix as a package would; sets viewer and cipher.
e2e_install() {
    if ! cmake --install "$build" --prefix "$tmp/prefix" > "$tmp/install.log" 2>&1; then
        cat "$tmp/install.log"
        abort "cmake --install into a temporary prefix"
    fi
    viewer="$tmp/prefix/bin/quillmere"
    cipher="$tmp/prefix/bin/quillmere-cipher"
    { [ -x "$viewer" ] && [ -x "$cipher" ]; } || abort "installed prefix holds bin/quillmere and bin/quillmere-cipher"
}

# The demo content on the local HTTPS server (requests in $tmp/requests.log)
# and the deployment settings for it in $tmp/state/quillmere.conf.
e2e_serve_content() {
    qm_make_certs "$tmp/state" || abort "demo certificates"
    QM_DEMO_PASSWORD="$(qm_new_password)"
    export QM_DEMO_PASSWORD
    qm_start_server "$tmp/state" 0 "$tmp/requests.log" || abort "content server starts"
    qm_build_content "$tmp/state" "$QM_PORT" "$build/e2e-pictures" "$build/tools/quillmere-check" || abort "demo content"
    qm_write_settings "$tmp/state" "$QM_PORT" "$cipher" 300 || abort "deployment settings"
}

# pref_user.ini naming the demo course, saved at its slide 2.
e2e_write_prefs() {
    printf '[General]\r\nActiveCours=%s\r\nRelPath=\r\n\r\n[%s]\r\nNumRendu=2\r\n' "$COURSE" "$COURSE" \
        > "$workdir/pref_user.ini"
}

# Files left in cef/cache by an earlier run, which closing must remove.
e2e_stale_cache() {
    mkdir -p "$workdir/cef/cache/Sous-dossier"
    echo "vieux" > "$workdir/cef/cache/entree.bin"
    echo "vieux" > "$workdir/cef/cache/Sous-dossier/autre.bin"
}

# e2e_focus_slide MAIN_WINDOW: raises and focuses the window, then gives the
# course browser the keyboard focus with a middle click on the slide (100 px in,
# 150 px down), which moves no picture slide and never reaches the page.
e2e_focus_slide() {
    xdotool windowraise "$1" windowfocus --sync "$1" || abort "focus the main window"
    eval "$(xdotool getwindowgeometry --shell "$1")"
    # shellcheck disable=SC2153 # X, Y come from getwindowgeometry --shell
    xdotool mousemove --sync $((X + 100)) $((Y + 150)) click 2 || abort "middle click on the slide"
    sleep 1
}

# e2e_pref_value KEY: the demo course's KEY in pref_user.ini, as written on disk.
e2e_pref_value() {
    "$XPYTHON" - "$workdir/pref_user.ini" "$COURSE" "$1" <<'PY'
import sys
section, value = None, ""
for line in open(sys.argv[1], encoding="utf-8"):
    line = line.strip()
    if line.startswith("[") and line.endswith("]"):
        section = line[1:-1].strip()
    elif section is not None and section.lower() == sys.argv[2].lower() and "=" in line:
        key, _, v = line.partition("=")
        if key.strip().lower() == sys.argv[3].lower():
            value = v.strip()
print(value)
PY
}

# --- closing and what it leaves ---

# close_and_answer_oui MAIN_WINDOW: a close request as a window manager sends
# it, then "Oui" to the quit question from the keyboard.
close_and_answer_oui() {
    local question
    "$XPYTHON" "$E2E_DIR/close_window.py" "$1" || abort "send WM_DELETE_WINDOW to the main window"
    question="$(wait_window 20 "^Question")"
    [ -n "$question" ] || abort "closing asks the quit question"
    pass "closing asks the quit question"
    xdotool windowfocus --sync "$question" || abort "focus the quit question"
    xdotool key alt+o
}

# expect_viewer_ends AFTER: the viewer ends within 60 s of AFTER, with status 0.
expect_viewer_ends() {
    local status
    if wait_for 60 viewer_gone; then
        wait "$viewer_pid"
        status=$?
        viewer_pid=""
        if [ "$status" -eq 0 ]; then pass "the program ended with status 0"; else fail "the program ended with status $status"; fi
    else
        abort "the program ends within 60 s of $1"
    fi
}

# The close logs "Fermeture", then saving the preferences logs its own line:
# true when these are the log's last two lines (each ending in CR LF).
log_ends_with_close() {
    local stamp='[0-9]{2}\.[0-9]{2}\.[0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}'
    local expected_end="^$stamp  Fermeture "$'\r\n'"$stamp  Sauve les préférences utilisateur "$'\r'"$"
    [[ "$(log_end)" =~ $expected_end ]]
}
log_end() { tail -n 2 "$workdir/log.txt"; }

# check_cache_emptied DESCRIPTION: $workdir/cef/cache exists and is empty.
check_cache_emptied() {
    if [ -d "$workdir/cef/cache" ] && [ -z "$(ls -A "$workdir/cef/cache")" ]; then
        pass "$1"
    else
        # shellcheck disable=SC2012 # a listing for the reader, not parsed
        fail "$1 (holds: $(ls -A "$workdir/cef/cache" 2>&1 | tr '\n' ' '))"
    fi
}

# --- the way out ---

stop_viewer() {
    if [ -n "$viewer_pid" ] && kill -0 "$viewer_pid" 2>/dev/null; then
        kill "$viewer_pid" 2>/dev/null
        sleep 1
        kill -9 "$viewer_pid" 2>/dev/null
    fi
    [ -n "$viewer_pid" ] && wait "$viewer_pid" 2>/dev/null
    viewer_pid=""
}

# e2e_cleanup: for the EXIT trap. On a failure, saves the screen and shows the
# ends of the log, the server's requests and the viewer's output; stops what
# the test started. The caller removes $tmp.
e2e_cleanup() {
    if [ "$failed" -gt 0 ] && command -v import >/dev/null; then
        import -window root "$failure_png" 2>/dev/null \
            && echo "screen at the failure: $failure_png"
    fi
    stop_viewer
    if [ -n "$wm_pid" ]; then
        kill "$wm_pid" 2>/dev/null
        wait "$wm_pid" 2>/dev/null
    fi
    qm_stop_server
    if [ "$failed" -gt 0 ] && [ -d "$tmp" ]; then
        echo "--- log.txt ---"; tr -d '\r' < "$workdir/log.txt" 2>/dev/null | tail -n 40
        echo "--- requests ---"; tail -n 30 "$tmp/requests.log" 2>/dev/null
        echo "--- viewer output ---"; grep -v '^ *\*\|^$' "$tmp/viewer.out" 2>/dev/null | tail -n 30
    fi
}
