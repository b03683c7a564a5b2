# shellcheck shell=bash
# The session both accessibility tests (run.sh, orca.sh) run the viewer in:
# a private home, a private X server with openbox (tests/learner/xsession.sh),
# the accessibility bus (AT-SPI) launched in the test's own session bus, and
# the demo content on the local HTTPS server. Source it after
# tests/e2e/e2e-lib.sh and tests/learner/xsession.sh:
#
#   a11y_missing_tool orca || ...       # the first tool missing, if any
#   e2e_begin FAILURE.png
#   a11y_start_session                  # aborts the test if a part does not start
#   ...
#   a11y_stop_session                   # from the EXIT trap

A11Y_SPI_LAUNCHER=/usr/libexec/at-spi-bus-launcher
A11Y_SPI_PID=""

# a11y_missing_tool [TOOL...]: prints the first tool of the session's (and
# the TOOLs) that is not installed; false when none is missing.
a11y_missing_tool() {
    local tool
    for tool in dbus-run-session dbus-send Xvfb openbox xdotool xprop "$A11Y_SPI_LAUNCHER" "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "$tool"
            return 0
        fi
    done
    return 1
}

a11y_bus_up() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1
}

# a11y_start_session: sets viewer and cipher to the built programs.
a11y_start_session() {
    e2e_private_home
    ql_start_session "$tmp/x" || abort "Xvfb and openbox start"
    export QT_QPA_PLATFORM=xcb
    "$A11Y_SPI_LAUNCHER" --launch-immediately >"$tmp/spi.out" 2>&1 &
    A11Y_SPI_PID=$!
    wait_for 20 a11y_bus_up || abort "the accessibility bus starts"
    viewer="$build/quillmere"
    cipher="$build/tools/quillmere-cipher"
    { [ -x "$viewer" ] && [ -x "$cipher" ]; } || abort "$viewer and $cipher are built"
    e2e_serve_content
}

a11y_stop_session() {
    [ -n "$A11Y_SPI_PID" ] && kill "$A11Y_SPI_PID" 2>/dev/null
    A11Y_SPI_PID=""
    ql_stop_session
}
