#!/usr/bin/env bash
# Runs a command on a learner's desktop (tests/learner/xsession.sh): a private
# 1600x1000 X server with openbox, the Qt xcb platform.
#
#   tests/learner/run.sh COMMAND [ARGS...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/learner/xsession.sh
. "$here/xsession.sh"

for tool in Xvfb openbox xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "learner: $tool is missing (scripts/bootstrap installs it)" >&2
        exit 1
    fi
done

state="$(mktemp -d)"
trap 'ql_stop_session; rm -rf "$state"' EXIT
ql_start_session "$state" || exit 1
export QT_QPA_PLATFORM=xcb
"$@"
