# shellcheck shell=bash
# A learner's desktop for tests and measurements: a private X server
# (Xvfb, 1600x1000, key auto-repeat on) with the openbox window manager, which
# maximises the viewer's main window ("Quill Mere - ..."). Source it from bash:
#
#   . tests/learner/xsession.sh
#   ql_start_session "$tmp" || exit 1     # sets DISPLAY; QL_* hold the pids
#   ...run the program or a test program...
#   ql_stop_session
#
# Sets no shell options of its own. Needs Xvfb, openbox and xdpyinfo.

QL_XVFB_PID=""
QL_OPENBOX_PID=""
QL_SCREEN="${QL_SCREEN:-1600x1000x24}"

# ql_start_session STATE_DIR: starts the X server and the window manager.
ql_start_session() {
    local state=$1
    mkdir -p "$state"
    # The server picks a free display number and writes it to the pipe.
    local fifo="$state/display.fifo"
    rm -f "$fifo"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "$QL_SCREEN" -nolisten tcp -ardelay 500 -arinterval 40 \
        3>"$fifo" >"$state/xvfb.log" 2>&1 &
    QL_XVFB_PID=$!
    local number=""
    read -r -t 20 number <"$fifo"
    rm -f "$fifo"
    if [ -z "$number" ]; then
        echo "xsession: Xvfb did not start (see $state/xvfb.log)" >&2
        ql_stop_session
        return 1
    fi
    export DISPLAY=":$number"
    unset WAYLAND_DISPLAY
    cat >"$state/openbox.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <applications>
    <application title="Quill Mere - *" type="normal">
      <maximized>yes</maximized>
      <focus>yes</focus>
    </application>
  </applications>
</openbox_config>
XML
    ql_start_wm "$state/openbox.log" --config-file "$state/openbox.xml" || {
        ql_stop_session
        return 1
    }
}

# ql_start_wm LOG [OPENBOX ARGS...]: starts openbox on $DISPLAY and waits until
# it manages the screen (it owns the screen's selection). On a busy machine it
# has been seen not to come up at all: one that died is started again, twice at
# most, and its log is shown if it never comes up. Sets QL_OPENBOX_PID.
ql_start_wm() {
    local log=$1 attempt _
    shift
    for attempt in 1 2 3; do
        openbox "$@" >>"$log" 2>&1 &
        QL_OPENBOX_PID=$!
        for _ in $(seq 200); do
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
                return 0
            fi
            kill -0 "$QL_OPENBOX_PID" 2>/dev/null || break
            sleep 0.1
        done
        echo "xsession: openbox not up (attempt $attempt)" >>"$log"
        kill "$QL_OPENBOX_PID" 2>/dev/null || true
        wait "$QL_OPENBOX_PID" 2>/dev/null || true
    done
    QL_OPENBOX_PID=""
    echo "xsession: openbox did not start; its log:" >&2
    sed 's/^/  openbox: /' "$log" >&2
    return 1
}

# ql_stop_session: stops the window manager and the X server started above.
ql_stop_session() {
    local pid
    for pid in "$QL_OPENBOX_PID" "$QL_XVFB_PID"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    QL_OPENBOX_PID=""
    QL_XVFB_PID=""
}
