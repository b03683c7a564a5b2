#!/usr/bin/env bash
# The render path, as the installed program chooses it on a screen without a
# GPU, and as a deployment forces it: the viewer starts three times on a private
# 1600x1000 screen with openbox, on the demo course's saved slide.
#   1. By itself: log.txt names the software path, the views' scene graph
#      reports Software (the program's diagnostic line, asked for with
#      QUILLMERE_REPORT_SCENE_GRAPH), and the slide is painted.
#   2. With [Display] RenderPath=gpu: log.txt names the graphics processor's
#      path, the scene graph reports OpenGL, and the same slide is on the
#      screen, pixel for pixel.
#   3. With QT_QUICK_BACKEND=softwarecontext (Qt's other name for its software
#      scene graph): the software path, reported by the scene graph too.
# The scene graph's own report is what proves the choice was applied: llvmpipe
# paints the same pixels on either path, and the decision's line is written
# whether or not the choice reached Qt.
#
#   tests/e2e/render_path.sh BUILD_DIR
#
# Prints "N passed, M failed" at the end; exits non-zero on any failure.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/e2e-lib.sh
. "$here/e2e-lib.sh"
e2e_take_build_dir "$@"
e2e_in_xvfb 400 1600x1000 openbox import compare identify
e2e_begin e2e-render-path-failure.png

cleanup() {
    e2e_cleanup
    rm -rf "$tmp"
}
trap cleanup EXIT

e2e_private_home
e2e_start_wm
e2e_install
e2e_serve_content
settings="$tmp/state/quillmere.conf"
# Beside the first, so that its relative CaFile still names the demo authority.
gpu_settings="$tmp/state/quillmere-gpu.conf"
{ cat "$settings"; printf '\n[Display]\nRenderPath=gpu\n'; } > "$gpu_settings"

fetches() {
    local n
    n="$(grep -Ec "^GET /+abeilles/diapo2\.jpg 200$" "$tmp/requests.log" 2>/dev/null)"
    echo "${n:-0}"
}
fetched_since() { [ "$(fetches)" -gt "$1" ]; }
# scene_graph NAME: what the views' scene graph of that run reported (the
# program's diagnostic line on standard error, QUILLMERE_REPORT_SCENE_GRAPH).
scene_graph() { sed -n 's/^quillmere-scene-graph //p' "$tmp/viewer-$1.out" | head -1; }
reported() { [ -n "$(scene_graph "$1")" ]; }

# show_saved_slide NAME SETTINGS API [VAR=VALUE...]: runs the viewer (with
# those variables) on the saved slide 2, checks that its views' scene graph
# runs API, then keeps a rectangle inside the course view as $tmp/NAME.png and
# stops it.
show_saved_slide() {
    local name=$1 config=$2 api=$3 before
    shift 3
    before="$(fetches)"
    rm -rf "$workdir" && mkdir -p "$workdir"
    e2e_write_prefs
    (cd "$workdir" && exec env QUILLMERE_CONFIG="$config" QUILLMERE_REPORT_SCENE_GRAPH=1 "$@" "$viewer") > "$tmp/viewer-$name.out" 2>&1 &
    viewer_pid=$!
    wait_for 90 reported "$name" || abort "$name: the program reports its views' scene graph"
    check "$name: the views' scene graph runs $api, and only it ($(scene_graph "$name"))" \
        test "$(scene_graph "$name")" = "$api"
    wait_for 90 log_has "Le cours est chargé" || abort "$name: log.txt says \"Le cours est chargé\""
    wait_for 30 fetched_since "$before" || abort "$name: the saved slide (diapo2.jpg) was fetched"
    wait_window 20 "^Quill Mere - $COURSE" > /dev/null || abort "$name: the course's window"
    sleep 3 # maximised, the slide painted
    # Inside the course view of the maximised window: the slide's heading and text.
    import -window root -crop 560x420+40+110 +repage "$tmp/$name.png" || abort "$name: screen read"
    cp "$workdir/log.txt" "$tmp/log-$name.txt"
    stop_viewer
}

show_saved_slide software "$settings" Software
check "by itself: log.txt names the software path" \
    grep -q "Affichage des pages : rendu logiciel (" "$tmp/log-software.txt"
check "by itself: the path is written once" \
    test "$(grep -c "Affichage des pages" "$tmp/log-software.txt")" -eq 1
colours="$(identify -format '%k' "$tmp/software.png" 2>/dev/null)"
check "by itself: the slide is painted (the rectangle holds $colours colours)" test "${colours:-0}" -gt 50

show_saved_slide gpu "$gpu_settings" OpenGL
check "forced: log.txt names the graphics processor's path, forced by the settings" \
    grep -q "Affichage des pages : processeur graphique (imposé par les paramètres de déploiement)" "$tmp/log-gpu.txt"
differing="$(compare -metric AE "$tmp/software.png" "$tmp/gpu.png" null: 2>&1)"
# A few pixels of the text's anti-aliasing may differ between the two painters.
check "forced: the same slide on the screen ($differing of 235200 pixels differ)" test "${differing%%.*}" -lt 2352

show_saved_slide softwarecontext "$gpu_settings" Software QT_QUICK_BACKEND=softwarecontext
check "Qt's variable softwarecontext: log.txt names the software path, as Qt's variable asks" \
    grep -q "Affichage des pages : rendu logiciel (imposé par QT_QUICK_BACKEND=softwarecontext)" "$tmp/log-softwarecontext.txt"

summary
[ "$failed" -eq 0 ]
