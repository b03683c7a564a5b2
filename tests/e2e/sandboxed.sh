#!/usr/bin/env bash
# End-to-end test of the installed program as a learner runs it: as an ordinary
# user, with the engine's sandbox on. Run as root, the test makes a throwaway
# user for it (and removes it at the end); run as anyone else, it uses the
# current user. The viewer opens the course named in pref_user.ini against the
# demo content on the local HTTPS server; then the test checks that the pages
# loaded and that the engine's page renderers run sandboxed, and closes the
# window with the quit question answered "Oui".
#
# The sandbox has two layers. The seccomp filter is checked on every page
# renderer, always. The user and process namespaces are checked where the
# learner may make a user namespace ("unshare --user" succeeds as the learner);
# where the machine refuses it (a chroot, an unprivileged container) the engine
# runs without that layer, and the test says so on a line of its own.
#
#   tests/e2e/sandboxed.sh BUILD_DIR
#
# Prints "N passed, M failed" at the end; exits non-zero on any failure.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/e2e-lib.sh
. "$here/e2e-lib.sh"
e2e_take_build_dir "$@"
# No TCP for the X server, so only the local socket (world-accessible) and the
# server's cookie let a client in.
e2e_in_xvfb 280 1280x1024 setpriv
e2e_begin e2e-sandboxed-failure.png

LEARNER="quillmere-e2e" # made by this test when it runs as root
made_user=""

# The learner's processes: the viewer and the engine's helpers it started.
learner_pids() { [ -n "$made_user" ] && pgrep -u "$LEARNER"; }

cleanup() {
    e2e_cleanup
    if [ -n "$made_user" ]; then
        # Only the processes of the user this test made, each by its id.
        local pid
        for pid in $(learner_pids); do kill -9 "$pid" 2>/dev/null; done
        sleep 0.5
        userdel "$LEARNER" 2>/dev/null || echo "e2e: could not remove the user $LEARNER" >&2
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# descendants PID: every process started from PID, at any depth.
descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        echo "$child"
        descendants "$child"
    done
}
cmdline_of() { tr '\0' ' ' < "/proc/$1/cmdline" 2>/dev/null; }

# --- the learner: a throwaway user when run as root ---
if [ "$(id -u)" -eq 0 ]; then
    if ! id "$LEARNER" >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$LEARNER" \
            || abort "make the user $LEARNER"
    fi
    made_user=1
    learner_uid="$(id -u "$LEARNER")"
    learner_gid="$(id -g "$LEARNER")"
    as_learner=(setpriv --reuid="$learner_uid" --regid="$learner_gid" --init-groups --)
else
    learner_uid="$(id -u)"
    as_learner=()
fi

# --- set-up: installed program, server, content, settings, working folder ---
# Everything the learner reads or writes lives in $tmp (readable by all); the
# server's own files stay in $tmp/state, closed to the learner.
chmod 755 "$tmp"
mkdir -p "$tmp/state" "$workdir" "$tmp/home" "$tmp/runtime" "$tmp/deploy/certs"
chmod 700 "$tmp/state" "$tmp/runtime"
export HOME="$tmp/state" # the server side's home, never the learner's
unset XDG_CONFIG_HOME XDG_DATA_HOME

e2e_install
chmod -R a+rX "$tmp/prefix"
e2e_serve_content
# The deployment as an administrator lays it out: the settings and the authority, nothing else.
cp "$tmp/state/quillmere.conf" "$tmp/deploy/quillmere.conf"
cp "$tmp/state/certs/ca.pem" "$tmp/deploy/certs/ca.pem"

e2e_write_prefs
# The X server's cookie, for the learner's own Xauthority file.
xauth extract "$tmp/home/.Xauthority" "$DISPLAY" || abort "copy the X server's cookie"
if [ -n "$made_user" ]; then
    chown -R "$learner_uid:$learner_gid" "$workdir" "$tmp/home" "$tmp/runtime" "$tmp/deploy"
    chmod 700 "$tmp/deploy"
fi

# --- the learner starts the installed program, sandbox as shipped ---
# A clean environment: nothing of the test's (QTWEBENGINE_DISABLE_SANDBOX as root) reaches it.
(cd "$workdir" && exec "${as_learner[@]}" env -i PATH=/usr/bin:/bin HOME="$tmp/home" \
    XDG_RUNTIME_DIR="$tmp/runtime" DISPLAY="$DISPLAY" XAUTHORITY="$tmp/home/.Xauthority" LANG=C.UTF-8 QUILLMERE_REPORT_LOADS=1 \
    QUILLMERE_CONFIG="$tmp/deploy/quillmere.conf" "$viewer") > "$tmp/viewer.out" 2>&1 &
viewer_pid=$!

if wait_for 90 log_has "Le cours est chargé"; then
    pass "log.txt says \"Le cours est chargé\""
else
    abort "log.txt says \"Le cours est chargé\" within 90 s"
fi
if wait_for 30 shown 2; then
    pass "the saved slide (diapo2.jpg) was shown by the course page"
else
    abort "the saved slide (diapo2.jpg) was shown by the course page"
fi

# --- who runs what: the viewer as the learner, its renderers sandboxed ---
if [ "$(stat -c %u "/proc/$viewer_pid")" = "$learner_uid" ]; then
    pass "the viewer runs as the learner (uid $learner_uid)"
else
    fail "the viewer runs as the learner (uid $learner_uid, found $(stat -c %u "/proc/$viewer_pid"))"
fi
if tr '\0' '\n' < "/proc/$viewer_pid/environ" | grep -q '^QTWEBENGINE_DISABLE_SANDBOX='; then
    fail "the viewer's environment has no QTWEBENGINE_DISABLE_SANDBOX"
else
    pass "the viewer's environment has no QTWEBENGINE_DISABLE_SANDBOX"
fi
# The engine starts two zygotes from the viewer: one with --no-zygote-sandbox
# for helpers that need no sandbox, and the sandboxed one. Where the namespace
# layer can be made, that one is the first process of its own namespaces and
# its child, the zygote proper, forks the page renderers; otherwise it forks
# them itself. Renderers keep the zygote's command line; what tells them from
# a zygote is their threads (a zygote stays single-threaded to fork).
sandboxed_zygote=""
for pid in $(pgrep -P "$viewer_pid"); do
    case " $(cmdline_of "$pid") " in
        *" --no-zygote-sandbox "*) ;;
        *" --type=zygote "*) sandboxed_zygote=$pid ;;
    esac
done
if [ -z "$sandboxed_zygote" ]; then
    ps -o pid,ppid,uid,args --forest -u "$learner_uid" | cut -c1-200
    abort "the engine started its sandboxed zygote"
fi
pass "the engine started its sandboxed zygote (process $sandboxed_zygote)"
unsandboxed=()
for pid in $(descendants "$viewer_pid"); do
    case " $(cmdline_of "$pid") " in *" --no-sandbox "*) unsandboxed+=("$pid") ;; esac
done
if [ "${#unsandboxed[@]}" -eq 0 ]; then
    pass "no helper process of the engine runs with --no-sandbox"
else
    fail "no helper process of the engine runs with --no-sandbox (found: ${unsandboxed[*]})"
fi
threads_of() { awk '/^Threads:/ {print $2}' "/proc/$1/status" 2>/dev/null; }
pids=()
for pid in $(descendants "$sandboxed_zygote"); do
    [ "$(threads_of "$pid")" -gt 1 ] 2>/dev/null && pids+=("$pid")
done
if [ "${#pids[@]}" -gt 0 ]; then
    pass "${#pids[@]} page renderer process(es) started below the sandboxed zygote"
else
    ps -o pid,ppid,uid,nlwp,args --forest -u "$learner_uid" | cut -c1-200
    abort "page renderer processes started below the sandboxed zygote"
fi

# What the machine allows the learner: the namespace layer is checked only where it can be made.
if "${as_learner[@]}" unshare --user true 2>/dev/null; then
    namespaces=1
else
    namespaces=""
    echo "NOTE: the sandbox's namespace layer was not available on this machine (\"unshare --user\" is refused" \
        "to the learner): the page renderers' user and process namespaces are not checked"
fi
viewer_userns="$(readlink "/proc/$viewer_pid/ns/user")"
viewer_pidns="$(readlink "/proc/$viewer_pid/ns/pid")"
sandboxed=0
for pid in "${pids[@]}"; do
    problems=()
    seccomp="$(awk '/^Seccomp:/ {print $2}' "/proc/$pid/status")"
    [ "$seccomp" = "2" ] || problems+=("Seccomp: $seccomp, not 2 (filtered)")
    if [ -n "$namespaces" ]; then
        [ "$(readlink "/proc/$pid/ns/user")" != "$viewer_userns" ] || problems+=("shares the viewer's user namespace")
        [ "$(readlink "/proc/$pid/ns/pid")" != "$viewer_pidns" ] || problems+=("shares the viewer's process namespace")
        layers="seccomp filter, own user and process namespaces"
    else
        layers="seccomp filter"
    fi
    if [ "${#problems[@]}" -eq 0 ]; then
        sandboxed=$((sandboxed + 1))
        pass "renderer $pid is sandboxed ($layers)"
    else
        fail "renderer $pid is sandboxed: $(IFS=';'; echo "${problems[*]}")"
    fi
done
[ "$sandboxed" -gt 0 ] || abort "at least one page renderer is sandboxed"

# --- closing: a close request, then "Oui" to the quit question ---
main_window="$(wait_window 20 "^Quill Mere - $COURSE")"
[ -n "$main_window" ] || abort "a window titled \"Quill Mere - $COURSE\""
close_and_answer_oui "$main_window"
expect_viewer_ends "\"Oui\""
if log_has "Fermeture"; then pass "log.txt says \"Fermeture\""; else fail "log.txt says \"Fermeture\""; fi

summary
[ "$failed" -eq 0 ]
