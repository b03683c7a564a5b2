#!/usr/bin/env bash
# End-to-end test of the installed program's command line as a newcomer tries
# it in a terminal: "quillmere --help" and "quillmere --version" answer in
# French and exit 0 without a display, and with one without opening a window;
# without a display any other start says, on one line, that a graphical
# session is needed, and exits 1. None of them starts the browser engine or
# writes a file. The usage names every switch, and the manual page and the
# README name the same ones.
#
#   tests/e2e/command_line.sh BUILD_DIR
#
# Prints "N passed, M failed" at the end; exits non-zero on any failure.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/e2e-lib.sh
. "$here/e2e-lib.sh"
e2e_take_build_dir "$@"
for tool in xvfb-run zcat; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/bootstrap installs it)"; exit 1; }
done
e2e_begin command-line-failure.png
trap 'rm -rf "$tmp"' EXIT

e2e_install
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || abort "the build's project version"

# The browser engine's helper, replaced: if the program ever starts the engine, this leaves a mark.
engine="$tmp/engine-helper.sh"
printf '#!/bin/sh\ntouch "%s/engine-started"\nexit 1\n' "$tmp" > "$engine"
chmod 755 "$engine"

# run DISPLAY_KIND ARGS...: the installed program in an empty working folder
# and home, in a clean environment; sets out, err and status.
run() {
    local kind=$1
    shift
    rm -rf "${tmp:?}/work" "${tmp:?}/home" "${tmp:?}/engine-started"
    mkdir -p "$tmp/work" "$tmp/home"
    local -a vars=(PATH=/usr/bin:/bin HOME="$tmp/home" LANG=C.UTF-8 QTWEBENGINEPROCESS_PATH="$engine"
        QTWEBENGINE_DISABLE_SANDBOX=1 ${config:+QUILLMERE_CONFIG="$config"})
    if [ "$kind" = display ]; then
        # A display of its own: the program gets the X server's DISPLAY and cookie, nothing else.
        # shellcheck disable=SC2016 # expanded by the inner shell, under xvfb-run
        (cd "$tmp/work" && timeout "${limit:-60}" xvfb-run -a -s "-nolisten tcp" \
            sh -c 'exec env -i DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" "$@"' sh "${vars[@]}" "$viewer" "$@") \
            > "$tmp/out" 2> "$tmp/err"
    else
        (cd "$tmp/work" && timeout "${limit:-60}" env -i "${vars[@]}" "$viewer" "$@") > "$tmp/out" 2> "$tmp/err"
    fi
    status=$?
    out="$(cat "$tmp/out")"
    err="$(grep -v '^xvfb-run' "$tmp/err")"
}

# left_nothing WHAT: no engine started, nothing written.
left_nothing() {
    check "$1: the browser engine was not started" test ! -e "$tmp/engine-started"
    check "$1: nothing written in the working folder or the home folder" \
        test -z "$(find "$tmp/work" "$tmp/home" -mindepth 1 -print -quit)"
}

# The mark is real: a plain start with a display starts the engine (stopped after a while).
limit=20 run display
check "the engine helper leaves its mark when the program starts for real" test -e "$tmp/engine-started"


switches=(--per-user-folder /dev "/test=<base>" /preprod --help --version)

# --- --help and --version: rows of (display kind, arguments) ---
config=""
for row in "none --help" "none --version" "display --help" "display --version" "none /dev --help" \
    "none --help --version"; do
    read -r kind first rest <<< "$row"
    # shellcheck disable=SC2086 # rest holds whole switches
    run "$kind" "$first" $rest
    what="quillmere $first ${rest:+$rest }($( [ "$kind" = display ] && echo "with" || echo "without") a display)"
    check "$what: exit status 0 (found $status)" test "$status" -eq 0
    check "$what: nothing on standard error (found: ${err:0:200})" test -z "$err"
    left_nothing "$what"
    case " $first $rest " in
        *" --help "*)
            for switch in "${switches[@]}"; do
                check "$what: the usage names $switch" grep -qF -- "  $switch " <<< "$out"
            done
            check "$what: the usage is in French" grep -q '^Utilisation : quillmere ' <<< "$out"
            check "$what: the usage names the settings beside the program" \
                grep -qxF -- "- à côté du programme : $tmp/prefix/bin/quillmere.conf" <<< "$out"
            check "$what: the usage names the system's settings file" \
                grep -qxF -- "- /etc/quillmere/quillmere.conf" <<< "$out"
            check "$what: the usage names the installed example" \
                grep -qF -- "$tmp/prefix/share/doc/quillmere/quillmere.conf.example" <<< "$out"
            ;;
        *) check "$what: prints \"quillmere $version\" (found: $out)" test "$out" = "quillmere $version" ;;
    esac
done

# The variable's file is named when it is set.
config="$tmp/deploy/quillmere.conf"
run none --help
check "quillmere --help with QUILLMERE_CONFIG set names its file" \
    grep -qxF -- "- la variable QUILLMERE_CONFIG : $config" <<< "$out"
config=""

# --- without a display, a start says why it cannot go on ---
for args in "" "/dev" "--per-user-folder /preprod"; do
    # shellcheck disable=SC2086 # args holds whole switches
    run none $args
    what="quillmere${args:+ $args} without a display"
    check "$what: exit status 1 (found $status)" test "$status" -eq 1
    check "$what: one line on standard error (found: $err)" test "$(printf '%s\n' "$err" | grep -c .)" -eq 1
    check "$what: it says a graphical session is needed" grep -q "a besoin d'une session graphique" <<< "$err"
    check "$what: nothing on standard output" test -z "$out"
    left_nothing "$what"
done

# --- the manual page and the README name what --help names ---
run none --help
man_text="$(zcat "$tmp/prefix/share/man/man1/quillmere.1.gz" | sed 's/\\-/-/g')"
readme="$(cat "$here/../../README.md")"
for switch in "${switches[@]}"; do
    bare="${switch%%<*}" # "/test=<base>" is written "/test=" then the base
    check "the manual page names $bare" grep -qF -- "$bare" <<< "$man_text"
    check "the README names $bare" grep -qF -- "\`$bare" <<< "$readme"
done

summary
[ "$failed" -eq 0 ]
