#!/usr/bin/env bash
# The real program as a keyboard and screen-reader user meets it: a private X
# server with openbox, a session bus of its own with the accessibility bus
# (AT-SPI) launched, the demo content on the local HTTPS server. bus_check.py
# reads the program's tree and its focus changes from the bus and presses keys
# through XTEST.
#
#   tests/a11y/run.sh BUILD_DIR
#
# Two runs: the picture course with no screen reader announced (keys, names,
# web content kept off the bus), then the page course with the screen-reader
# flag set on the bus (page text and exam fields on the bus, Tab through the
# exam page). Prints "N passed, M failed"; exits non-zero on any failure.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/e2e-lib.sh
. "$here/../e2e/e2e-lib.sh"
# shellcheck source=tests/learner/xsession.sh
. "$here/../learner/xsession.sh"
# shellcheck source=tests/a11y/a11y-session.sh
. "$here/a11y-session.sh"
e2e_take_build_dir "$@"

if [ -z "${QM_A11Y_INNER:-}" ]; then
    if missing="$(a11y_missing_tool)"; then
        echo "a11y: $missing is missing (scripts/bootstrap installs it)" >&2
        exit 1
    fi
    if ! "$XPYTHON" -c 'import pyatspi' 2>/dev/null; then
        echo "a11y: pyatspi is missing for $XPYTHON (scripts/bootstrap installs python3-pyatspi)" >&2
        exit 1
    fi
    export QM_A11Y_INNER=1
    exec timeout -k 10 560 dbus-run-session -- bash "$0" "$build"
fi

e2e_begin a11y-failure.png
cleanup() {
    e2e_cleanup
    a11y_stop_session
    rm -rf "$tmp"
}
trap cleanup EXIT

a11y_start_session

set_screen_reader() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:ScreenReaderEnabled "variant:boolean:$1" >/dev/null
}

# run_course COURSE PHASE: the viewer opens COURSE (named in pref_user.ini),
# then bus_check.py PHASE checks it; the viewer is stopped afterwards.
run_course() {
    local course=$1 phase=$2 out
    rm -rf "$workdir"
    mkdir -p "$workdir"
    printf '[General]\r\nActiveCours=%s\r\nRelPath=\r\n\r\n[%s]\r\nNumRendu=2\r\n' "$course" "$course" \
        > "$workdir/pref_user.ini"
    : > "$tmp/requests.log"
    # Qt's widgets on the bus whatever the flags say; the web content follows the flags alone.
    (cd "$workdir" && exec env QUILLMERE_CONFIG="$tmp/state/quillmere.conf" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        "$viewer") > "$tmp/viewer.out" 2>&1 &
    viewer_pid=$!
    wait_for 90 log_has "Le cours est chargé" || abort "$course: log.txt says \"Le cours est chargé\" within 90 s"
    [ -n "$(wait_window 30 "^Quill Mere - $course")" ] || abort "$course: a window titled \"Quill Mere - $course\""
    out="$("$XPYTHON" "$here/bus_check.py" "$phase" "$viewer_pid" "$tmp/requests.log" 2>&1)"
    echo "$out"
    passed=$((passed + $(grep -c '^PASS' <<< "$out")))
    failed=$((failed + $(grep -c '^FAIL' <<< "$out")))
    grep -q '^DONE' <<< "$out" || fail "$course: bus_check.py $phase ran to its end"
    stop_viewer
}

set_screen_reader false
run_course "Les abeilles et la ruche" plain
set_screen_reader true
run_course "Premiers secours au travail" reader

summary
[ "$failed" -eq 0 ]
