#!/usr/bin/env bash
# What a blind learner hears: Debian's screen reader, Orca, started before the
# viewer as a session starts it, inside a session bus of its own with the
# accessibility bus, a private X server with openbox, and the demo content on
# the local HTTPS server. Orca runs without a speech server (-d speech) and
# logs every utterance ("SPEECH OUTPUT: '…'") to its debug file;
# orca_check.py presses real keys through XTEST and reads what was said after
# each one.
#
#   tests/a11y/orca.sh BUILD_DIR
#
# Prints "N passed, M failed"; exits non-zero on any failure. Orca (and any
# speech server it might start) ends with the test.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/e2e-lib.sh
. "$here/../e2e/e2e-lib.sh"
# shellcheck source=tests/learner/xsession.sh
. "$here/../learner/xsession.sh"
# shellcheck source=tests/a11y/a11y-session.sh
. "$here/a11y-session.sh"
e2e_take_build_dir "$@"

if [ -z "${QM_ORCA_INNER:-}" ]; then
    if missing="$(a11y_missing_tool orca)"; then
        echo "orca: $missing is missing (scripts/bootstrap installs it)" >&2
        echo "0 passed, 1 failed"
        exit 1
    fi
    export QM_ORCA_INNER=1
    exec timeout -k 10 900 dbus-run-session -- bash "$0" "$build"
fi

e2e_begin orca-failure.png
orca_pid=""
# Speech servers started in this test's session (there should be none with -d speech).
stop_speech_servers() {
    local pid
    for pid in $(pgrep -x speech-dispatch 2>/dev/null; pgrep -x speech-dispatcher 2>/dev/null); do
        if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxF "HOME=$tmp/home"; then
            echo "a speech server outlived Orca: $pid, ended"
            kill "$pid" 2>/dev/null
        fi
    done
}
cleanup() {
    e2e_cleanup
    if [ -n "$orca_pid" ]; then
        # Orca may hang on its way out, asking a program that has gone: 5 s, then for good.
        kill "$orca_pid" 2>/dev/null
        local _
        for _ in $(seq 50); do kill -0 "$orca_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$orca_pid" 2>/dev/null
        wait "$orca_pid" 2>/dev/null
    fi
    stop_speech_servers
    a11y_stop_session
    # QM_ORCA_KEEP=FILE keeps Orca's whole debug log (why it said what it said),
    # and the viewer's output (Qt's warnings) beside it as FILE.viewer.
    if [ -n "${QM_ORCA_KEEP:-}" ]; then
        cp "$tmp/orca.log" "$QM_ORCA_KEEP" 2>/dev/null
        cp "$tmp/viewer.out" "$QM_ORCA_KEEP.viewer" 2>/dev/null
    fi
    if [ "$failed" -gt 0 ] && [ -f "$tmp/orca.log" ]; then
        echo "--- what Orca said ---"
        grep -a "SPEECH OUTPUT" "$tmp/orca.log" | tail -n 60
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

a11y_start_session

# The screen reader first, as a learner's session starts it; its own settings
# in a folder of the test's, its debug file written line by line (orca_line_log.py).
# It speaks the language of the tables (its untranslated English) whatever the
# caller's: its translations follow LANGUAGE and LANG even where that locale is
# not installed.
mkdir -p "$tmp/orca-prefs"
env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 \
    /usr/bin/python3 "$here/orca_line_log.py" -d speech -u "$tmp/orca-prefs" --debug-file "$tmp/orca.log" > "$tmp/orca.out" 2>&1 &
orca_pid=$!
orca_ready() { grep -aq "Orca is ready\|ORCA: Orca is ready\|Orca: ready" "$tmp/orca.log" 2>/dev/null; }
screen_reader_on() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Get \
        string:org.a11y.Status string:IsEnabled 2>/dev/null | grep -q 'boolean true'
}
wait_for 60 screen_reader_on || abort "Orca starts and says so on the accessibility bus"
sleep 2

mkdir -p "$workdir"
course="Premiers secours au travail"
printf '[General]\r\nActiveCours=%s\r\nRelPath=\r\n\r\n[%s]\r\nNumRendu=2\r\n' "$course" "$course" \
    > "$workdir/pref_user.ini"
(cd "$workdir" && exec env QUILLMERE_CONFIG="$tmp/state/quillmere.conf" "$viewer") > "$tmp/viewer.out" 2>&1 &
viewer_pid=$!
wait_for 90 log_has "Le cours est chargé" || abort "log.txt says \"Le cours est chargé\" within 90 s"
[ -n "$(wait_window 30 "^Quill Mere - $course")" ] || abort "a window titled \"Quill Mere - $course\""

# check PHASE: orca_check.py PHASE presses its keys and reads what Orca said.
check_phase() {
    local out
    out="$("$XPYTHON" "$here/orca_check.py" "$1" "$tmp/orca.log" "$viewer_pid" "$tmp/requests.log" 2>&1)"
    echo "$out"
    passed=$((passed + $(grep -c '^PASS' <<< "$out")))
    failed=$((failed + $(grep -c '^FAIL' <<< "$out")))
    grep -q '^DONE' <<< "$out" || fail "orca_check.py $1 ran to its end"
}
check_phase tour
if [ -z "${QM_ORCA_TABLES:-}" ]; then
    # From now on the server refuses every connection.
    qm_stop_server
    check_phase refused
fi
stop_viewer

# The picture course with its slide-text file, on the server again. The demo's
# build may name the file already; otherwise the slides' own texts make it.
if [ -z "${QM_ORCA_TABLES:-}" ]; then
    qm_server_up() { [ -n "$QM_SERVER_PID" ]; }
    qm_server_up || qm_start_server "$tmp/state" "$QM_PORT" "$tmp/requests.log" || abort "content server starts again"
    pictures="$tmp/state/content/abeilles"
    if ! grep -q '^urlTextes=' "$pictures/abeilles.ini"; then
        python3 - "$QM_SOURCE_DIR/demo/slides/abeilles.txt" > "$pictures/textes.txt" <<'PY' || abort "slide-text file"
import sys
slides, n = [], 0
for line in open(sys.argv[1], encoding="utf-8"):
    line = line.strip()
    if line.startswith("=="):
        slides.append([line[2:].strip()])
    elif line and not line.startswith(("#", ";")) and slides:
        slides[-1].append(line)
print("\n".join("%d=%s" % (i + 1, " ".join(words)) for i, words in enumerate(slides)))
PY
        printf '\r\nurlTextes=textes.txt\r\n' >> "$pictures/abeilles.ini"
    fi
    course="Les abeilles et la ruche"
    printf '[General]\r\nActiveCours=%s\r\nRelPath=\r\n\r\n[%s]\r\nNumRendu=1\r\n' "$course" "$course" \
        > "$workdir/pref_user.ini"
    mv "$workdir/log.txt" "$workdir/log-tour.txt" 2>/dev/null
    (cd "$workdir" && exec env QUILLMERE_CONFIG="$tmp/state/quillmere.conf" "$viewer") >> "$tmp/viewer.out" 2>&1 &
    viewer_pid=$!
    wait_for 90 log_has "Index de recherche" || abort "log.txt says \"Index de recherche\" within 90 s"
    [ -n "$(wait_window 30 "^Quill Mere - $course")" ] || abort "a window titled \"Quill Mere - $course\""
    check_phase pictures
    stop_viewer
fi
summary
[ "$failed" -eq 0 ]
