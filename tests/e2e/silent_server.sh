#!/usr/bin/env bash
# End-to-end test of a silent content server (it takes connections and never
# answers: a dead VPN, a captive portal, a firewall that drops packets), with
# the real program and the deployment's default time-outs, on Xvfb with openbox.
# The learner must see the program starting before the first time-out (the
# start-up picture, naming the server and counting the seconds), then the
# window, the course load's messages and the French explanation with
# "Réessayer". The start-up and the course load that follows it wait on the
# server once between them: every connection the silent server takes comes at
# that one wait (the program's read, and with CaFile the browsers' look at the
# server's certificate, which keeps nobody waiting), none a time-out later.
#
#   tests/e2e/silent_server.sh BUILD_DIR
#
# Prints "N passed, M failed" at the end; exits non-zero on any failure.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/e2e-lib.sh
. "$here/e2e-lib.sh"
e2e_take_build_dir "$@"
e2e_in_xvfb 240 1600x1000 xprop openbox import tesseract
e2e_begin e2e-silent-failure.png

silent_pid=""
cleanup() {
    e2e_cleanup
    [ -z "$silent_pid" ] || { kill "$silent_pid" 2>/dev/null; wait "$silent_pid" 2>/dev/null; }
    rm -rf "$tmp"
}
trap cleanup EXIT

connections() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["connections"])' "$tmp/silent.json"; }
# Milliseconds from the silent server's first connection to its last (-1: none).
connections_span_ms() { python3 -c 'import json,sys; a=json.load(open(sys.argv[1]))["accepted_ms"]; print(int(max(a)-min(a)) if a else -1)' "$tmp/silent.json"; }
# When the first wait began: the silent server's first connection, in milliseconds since the epoch.
first_accepted_ms() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["accepted_ms"][0])' "$tmp/silent.json"; }
# shoot WINDOW NAME: the window as on the screen now, in $tmp/NAME.png.
shoot() { import -window "$1" -resize 300% "$tmp/$2.png" 2>/dev/null; }
# shoot_timed WINDOW NAME: the same, taken within a few milliseconds; prints
# when the X server was asked and when it answered (milliseconds since the epoch).
shoot_timed() {
    "$XPYTHON" - "$1" "$tmp/$2.ppm" "$QM_SOURCE_DIR/tests/learner" <<'PY' || return 1
import sys
from Xlib import X, display
sys.path.insert(0, sys.argv[3])
from screen_after_connect import now_ms, save_ppm
window = display.Display().create_resource_object("window", int(sys.argv[1], 0))
size = window.get_geometry()
before = now_ms()
image = window.get_image(0, 0, size.width, size.height, X.ZPixmap, 0xFFFFFFFF)
after = now_ms()
save_ppm(image, size.width, size.height, sys.argv[2])
print(int(before), int(after))
PY
    convert "$tmp/$2.ppm" -resize 300% "$tmp/$2.png"
}
# ocr_shot NAME: the text of $tmp/NAME.png as tesseract reads it, letters folded to lower case.
ocr_shot() { tesseract "$tmp/$1.png" stdout -l fra --psm 6 2>/dev/null | tr '[:upper:]' '[:lower:]' | tr -s ' \n' ' '; }
# ocr_window WINDOW NAME: the window's text as tesseract reads it, letters folded to lower case.
ocr_window() { shoot "$1" "$2" && ocr_shot "$2"; }

# --- set-up: window manager, program, silent server, settings with the default time-outs ---
e2e_private_home
e2e_start_wm
viewer="$build/quillmere"
cipher="$build/tools/quillmere-cipher"
{ [ -x "$viewer" ] && [ -x "$cipher" ]; } || abort "the build holds quillmere and quillmere-cipher"
qm_make_certs "$tmp/state" || abort "certificates"
QM_DEMO_PASSWORD="$(qm_new_password)"
export QM_DEMO_PASSWORD
python3 "$QM_SOURCE_DIR/tests/fixtures/silent_server.py" --port-file "$tmp/silent.port" --stats-file "$tmp/silent.json" \
    > "$tmp/silent.out" 2>&1 &
silent_pid=$!
wait_for 10 test -s "$tmp/silent.port" || abort "the silent server starts"
port="$(cat "$tmp/silent.port")"
qm_write_settings "$tmp/state" "$port" "$cipher" 300 || abort "deployment settings"
grep -qi "HttpConnectTimeoutS" "$tmp/state/quillmere.conf" && abort "the settings leave the time-outs at their defaults"
e2e_write_prefs

# --- start: the picture first, naming the server and counting ---
(cd "$workdir" && exec env QUILLMERE_CONFIG="$tmp/state/quillmere.conf" "$viewer") > "$tmp/viewer.out" 2>&1 &
viewer_pid=$!
started=$(date +%s.%N)
picture="$(wait_window 7 "^Quillmere – démarrage$")"
shown=$(date +%s.%N)
[ -n "$picture" ] || abort "the start-up picture shows before the first time-out (8 s)"
pass "the start-up picture shows after $(awk -v a="$started" -v b="$shown" 'BEGIN { printf "%.2f", b - a }') s"
wait_for 6 eval "[ \"\$(connections)\" -ge 1 ]" || abort "the program reaches the silent server"
sleep 3
began="$(first_accepted_ms)"
read -r before after < <(shoot_timed "$picture" picture)
said="$(ocr_shot picture)"
if [[ "$said" == *"attente du serveur content.localhost"* ]]; then
    pass "the picture names the server while waiting: $said"
else
    fail "the picture names the server while waiting; read: $said"
fi
# The seconds counted are the seconds waited: at most those waited when the
# screen was read, at least those waited half a second before (the count is
# told on a wake-up every 200 ms, then painted). The count ends the line, and
# tesseract reads the small "s" after it as "5" ("4 s" as "45").
counted=""
if [[ "$said" =~ attente\ du\ serveur\ content\.localhost.*[^0-9]([0-9]+)\ ?[s5]\ *$ ]]; then
    counted="${BASH_REMATCH[1]}"
fi
least=$(( (before - began - 500) / 1000 ))
most=$(( (after - began) / 1000 ))
if [ -n "$counted" ] && [ "$counted" -ge "$least" ] && [ "$counted" -le "$most" ]; then
    pass "the picture counts the seconds waited: $counted s (waited $least to $most s)"
else
    fail "the picture counts the seconds waited: read \"${counted:-no count}\", waited $least to $most s"
fi

# --- the window, the course load's messages, the explanation ---
main="$(wait_window 40 "^Quill Mere")"
[ -n "$main" ] || abort "the main window shows"
check "the start-up picture is gone once the window shows" eval '[ -z "$(windows_named "^Quillmere – démarrage$")" ]'
answered=0
for _ in 1 2 3; do
    message="$(wait_window 20 "^Quillmere$")" || break
    [ -n "$message" ] || break
    xdotool windowactivate --sync "$message" 2>/dev/null || xdotool windowfocus --sync "$message" 2>/dev/null
    xdotool key Return
    answered=$((answered + 1))
    sleep 1
done
check "the course load's three messages came" test "$answered" -eq 3
check "the log says the time-out" log_has "délai d'attente dépassé"
span="$(connections_span_ms)"
check "the start-up and the course load after it waited on the server once ($(connections) connections within $span ms)" \
    eval '[ "$span" -ge 0 ] && [ "$span" -lt 2000 ]'
sleep 2
text="$(ocr_window "$main" window)"
if [[ "$text" == *"réessayer"* && "$text" == *"pas pu être chargé"* ]]; then
    pass "the explanation and \"Réessayer\" are on the screen"
else
    fail "the explanation and \"Réessayer\" are on the screen; read: $text"
fi

summary
[ "$failed" -eq 0 ]
