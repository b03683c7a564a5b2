#!/usr/bin/env bash
# End-to-end test of the content server recipe: a real nginx started with
# docs/nginx/quillmere.conf (TLS, the account, content types, byte ranges,
# HTTP/2, caching headers) on a loopback port serves the demo content; the
# installed quillmere-check finds nothing wrong in it, and the installed
# program (Xvfb, openbox) loads a course through it: its own client over
# HTTP/1.1, its browsers over HTTP/2, as nginx's request log shows.
#
#   tests/e2e/nginx.sh BUILD_DIR
#
# Prints "N passed, M failed" at the end; exits non-zero on any failure.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/e2e-lib.sh
. "$here/e2e-lib.sh"
# shellcheck source=tests/e2e/nginx-lib.sh
. "$here/nginx-lib.sh"
e2e_take_build_dir "$@"
e2e_in_xvfb 280 1600x1000 xprop openbox nginx curl openssl
e2e_begin e2e-nginx-failure.png

cleanup() {
    e2e_cleanup
    qm_nginx_stop
    if [ "$failed" -gt 0 ]; then echo "--- nginx errors ---"; tail -n 20 "$tmp/state/nginx/error.log" 2>/dev/null; fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# --- set-up: window manager, installed program, content, settings, nginx ---
e2e_private_home
e2e_start_wm
e2e_install
checker="$tmp/prefix/bin/quillmere-check"
[ -x "$checker" ] || abort "installed prefix holds bin/quillmere-check"
qm_nginx_demo "$tmp/state" "$cipher" "$build/e2e-pictures" "$tmp/requests.log" || abort "nginx starts with docs/nginx/quillmere.conf"
port=$QM_PORT
pass "nginx starts with docs/nginx/quillmere.conf"

base="https://content.localhost:$port"
ask() { curl -s --cacert "$tmp/state/certs/ca.pem" -u "$QM_DEMO_USER:$QM_DEMO_PASSWORD" "$@"; }
header() { tr -d '\r' | grep -i "^$1:" | head -n 1 | cut -d' ' -f2-; }

# --- what nginx answers ---
check "no account: 401" test "$(curl -s --cacert "$tmp/state/certs/ca.pem" -o /dev/null -w '%{http_code}' "$base/parametres.txt")" = 401
check "wrong password: 401" test "$(curl -s --cacert "$tmp/state/certs/ca.pem" -u "$QM_DEMO_USER:faux" -o /dev/null -w '%{http_code}' "$base/parametres.txt")" = 401
check "the version list needs no account" test "$(curl -s --cacert "$tmp/state/certs/ca.pem" -o /dev/null -w '%{http_code}' "$base/versions.txt")" = 200
check "HTTP/2 offered to a client that asks" test "$(ask --http2 -o /dev/null -w '%{http_version}' "$base/abeilles/diapo1.jpg")" = 2
status_line=$(ask --http1.1 -o /dev/null -D - "$base/parametres.txt" | head -n 1 | tr -d '\r')
check "HTTP/1.1 status line \"HTTP/1.1 200 OK\" (the viewer's client needs the reason)" test "$status_line" = "HTTP/1.1 200 OK"

while IFS='|' read -r path type cache; do
    headers=$(ask -o /dev/null -D - "$base/$path")
    got=$(header content-type <<< "$headers")
    check "$path: Content-Type \"$type\" (got \"$got\")" test "$got" = "$type"
    got=$(header cache-control <<< "$headers")
    check "$path: Cache-Control \"$cache\" (got \"$got\")" test "$got" = "$cache"
done <<'TABLE'
parametres.txt|text/plain; charset=utf-8|private, no-cache
abeilles/abeilles.ini|text/plain; charset=utf-8|private, no-cache
secours/listeslides.txt|text/plain; charset=utf-8|private, no-cache
complements/compost/compost.liens|text/plain; charset=utf-8|private, no-cache
secours/page1.html|text/html; charset=utf-8|private, no-cache
abeilles/diapo1.jpg|image/jpeg|private, max-age=3600
secours/fiche-reflexes.pdf|application/pdf|private, max-age=3600
secours/style.css|text/css; charset=utf-8|private, max-age=3600
TABLE

range=$(ask -r 100-199 -o "$tmp/range.bin" -w '%{http_code}' "$base/secours/fiche-reflexes.pdf")
check "byte range of a document: 206 and 100 bytes" test "$range:$(stat -c %s "$tmp/range.bin")" = "206:100"
check "the range is the document's bytes 100 to 199" \
    cmp -s "$tmp/range.bin" <(tail -c +101 "$tmp/state/content/secours/fiche-reflexes.pdf" | head -c 100)
etag=$(ask -o /dev/null -D - "$base/abeilles/diapo1.jpg" | header etag)
check "a slide asked again with its ETag: 304" \
    test "$(ask -o /dev/null -w '%{http_code}' -H "If-None-Match: $etag" "$base/abeilles/diapo1.jpg")" = 304

# --- quillmere-check, installed, against nginx ---
"$checker" --config "$tmp/state/quillmere.conf" > "$tmp/check.out" 2>&1
rc=$?
check "quillmere-check finds nothing wrong behind nginx (exit $rc: $(tail -n 3 "$tmp/check.out" | tr '\n' ' '))" test "$rc" -eq 0
check "quillmere-check asked for every slide over HTTP/1.1" \
    grep -q '^GET /complements/compost/diapo10.jpg 200 HTTP/1.1 ' "$tmp/requests.log"
: > "$tmp/requests.log"

# --- the real program loads a course through nginx ---
e2e_write_prefs
(cd "$workdir" && exec env QUILLMERE_CONFIG="$tmp/state/quillmere.conf" "$viewer") > "$tmp/viewer.out" 2>&1 &
viewer_pid=$!
main="$(wait_window 60 "^Quill Mere - $COURSE")"
[ -n "$main" ] || abort "the main window names the course within 60 s"
pass "the main window names the course"
check "the course is loaded (log: \"Le cours est chargé\")" wait_for 60 log_has "Le cours est chargé"
slide_over_h2() { grep -q '^GET /abeilles/diapo2.jpg 200 HTTP/2.0 ' "$tmp/requests.log"; }
check "the browser fetched the saved slide 2 over HTTP/2" wait_for 30 slide_over_h2
check "the program's own client read the course settings over HTTP/1.1" \
    grep -q '^GET /abeilles/abeilles.ini 200 HTTP/1.1 ' "$tmp/requests.log"
exam_over_h2() { grep -q '^GET /abeilles/examen.html 200 HTTP/2.0 ' "$tmp/requests.log"; }
check "the exam page came over HTTP/2" wait_for 30 exam_over_h2
# A browser asks without the account first and again with it after the 401;
# Chromium asks for /favicon.ico, which the content does not have.
nothing_missing() { ! grep -v '^GET /favicon.ico ' "$tmp/requests.log" | grep -Eq ' (404|5[0-9][0-9]) HTTP'; }
check "nothing missing or failing (no 404 but the favicon, no 5xx in nginx's log)" nothing_missing
# (nginx logs "/" served as its index page under the index page's name)
refused_then_served() {
    local path
    while read -r path; do
        [ "$path" = / ] && path=/index.html
        grep -q "^GET $path 200 " "$tmp/requests.log" || { echo "never served: $path"; return 1; }
    done < <(grep ' 401 HTTP/2.0 ' "$tmp/requests.log" | cut -d' ' -f2 | sort -u)
}
check "every page refused without the account was then served with it" refused_then_served

summary
[ "$failed" -eq 0 ]
