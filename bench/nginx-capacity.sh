#!/usr/bin/env bash
# Capacity of one nginx core for the viewer (figures in docs/deploying.md):
#  1. a learner's walk through a course, recorded: the installed program under
#     Xvfb and openbox loads "Les abeilles et la ruche" through nginx (started
#     with docs/nginx/quillmere.conf), then the learner reads the 12 slides
#     forward with the Right key and goes back over them with Left; nginx's log
#     gives the requests and bytes of the walk;
#  2. LEARNERS reading learners held: two connections each (HTTP/1.1 as the
#     program's own client, HTTP/2 as its browsers), each after a full TLS
#     handshake and one request, then idle as a reader's are between slides;
#     the one worker must keep them all within the recipe's connection limits;
#  3. while they are held, h2load (nghttp2-client) replays the walk's requests
#     against the same nginx (one worker process, TLS, basic authentication),
#     over HTTP/1.1 as the program's own client speaks and over HTTP/2 as its
#     browsers do; at the end every held connection must still answer.
# Loopback only; every load run is bounded in requests and in time.
#
#   bench/nginx-capacity.sh BUILD_DIR [REQUESTS] [CLIENTS] [LEARNERS]
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/e2e/e2e-lib.sh
. "$here/../tests/e2e/e2e-lib.sh"
# shellcheck source=tests/e2e/nginx-lib.sh
. "$here/../tests/e2e/nginx-lib.sh"
REQUESTS=${2:-20000}
CLIENTS=${3:-16}
LEARNERS=${4:-5000}
e2e_take_build_dir "$1"
e2e_in_xvfb 900 1600x1000 xprop openbox nginx curl openssl h2load ss
e2e_begin bench-nginx-failure.png
holder_pid=""
cleanup() { [ -z "$holder_pid" ] || kill "$holder_pid" 2>/dev/null; e2e_cleanup; qm_nginx_stop; rm -rf "$tmp"; }
trap cleanup EXIT

e2e_private_home
e2e_start_wm
e2e_install
qm_nginx_demo "$tmp/state" "$cipher" "$build/e2e-pictures" "$tmp/requests.log" || abort "nginx"
port=$QM_PORT

# --- 1. the recorded walk ---
printf '[General]\r\nActiveCours=%s\r\nRelPath=\r\n\r\n[%s]\r\nNumRendu=1\r\n' "$COURSE" "$COURSE" > "$workdir/pref_user.ini"
start=$SECONDS
(cd "$workdir" && exec env QUILLMERE_CONFIG="$tmp/state/quillmere.conf" "$viewer") > "$tmp/viewer.out" 2>&1 &
viewer_pid=$!
main="$(wait_window 60 "^Quill Mere - $COURSE")"
[ -n "$main" ] || abort "the course's window"
wait_for 60 log_has "Le cours est chargé" || abort "the course loads"
on_slide() { grep -q "^GET /abeilles/diapo$1.jpg 200 " "$tmp/requests.log"; }
wait_for 30 on_slide 1 || abort "slide 1 shown"
sleep 2
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
# shellcheck disable=SC2153 # X, Y come from getwindowgeometry --shell
xdotool mousemove --sync $((X + 100)) $((Y + 150)) click 2 # focus into the slide without moving
sleep 1
for n in $(seq 2 12); do
    xdotool key Right
    wait_for 20 on_slide "$n" || abort "Right shows slide $n"
    sleep 1
done
for _ in $(seq 11); do xdotool key Left; sleep 1; done
sleep 2
walk_s=$((SECONDS - start))
stop_viewer
cp "$tmp/requests.log" "$tmp/walk.log"

echo "== the recorded walk (12 slides forward, 11 back; ${walk_s} s) =="
awk '{n[$4]++; b[$4]+=$5; s[$3]++; t++; tb+=$5} END {
  for (p in n) printf "  %-9s %4d requests %9d bytes\n", p, n[p], b[p];
  for (c in s) printf "  status %s: %d\n", c, s[c];
  printf "  total     %4d requests %9d bytes\n", t, tb }' "$tmp/walk.log"
echo "  by file:"
awk '{k=$1" "$2" "$3" "$4; n[k]++; b[k]+=$5} END {for (k in n) printf "    %3d x %-45s %8d bytes\n", n[k], k, b[k]}' "$tmp/walk.log" | sort -k4

# A learner-hour on paper (docs/deploying.md): course loads and slide views.
awk '$2 ~ /^\/abeilles\/diapo[0-9]+\.jpg$/ && $3 == 200 {v++; vb+=$5; next} {o++; ob+=$5}
     END {printf "  slide views: %d (%d bytes, %.0f bytes each); the rest of one course load: %d requests, %d bytes\n", v, vb, vb/v, o, ob}' "$tmp/walk.log"

# --- 2. the reading learners' connections, held ---
held_conns() { ss -Htn state established "( sport = :$port )" | wc -l; }
worker_pid() { pgrep -P "$QM_NGINX_PID" | head -1; }
echo "== $LEARNERS reading learners: $((LEARNERS * 2)) connections held (half HTTP/1.1, half HTTP/2) =="
echo "  nginx's limits (from docs/deploying.md): $(grep -o 'worker_rlimit_nofile [0-9]*' "$tmp/state/nginx/nginx.conf"), $(grep -o 'worker_connections [0-9]*' "$tmp/state/nginx/nginx.conf")"
echo "  worker before: $(grep VmRSS "/proc/$(worker_pid)/status" | tr -s ' ')"
mkfifo "$tmp/hold.in"
python3 "$here/hold_connections.py" "$port" $((LEARNERS * 2)) /parametres.txt "$QM_DEMO_USER" "$QM_DEMO_PASSWORD" \
    "$tmp/state/certs/ca.pem" < "$tmp/hold.in" > "$tmp/hold.out" 2>&1 &
holder_pid=$!
exec 7> "$tmp/hold.in" # the holder stops when told on this pipe
holder_said() { grep -q "^$1" "$tmp/hold.out"; }
wait_for 600 holder_said held || abort "the held connections were opened in 600 s"
sed 's/^/  /' "$tmp/hold.out"
echo "  established at nginx's port: $(held_conns); worker with them: $(grep VmRSS "/proc/$(worker_pid)/status" | tr -s ' ')"

# --- 3. h2load over the walk's requests, the learners' connections held ---
# The answered requests of the walk, in order, as the mix (the browser's
# unauthenticated first tries, 401, are left out: the replay sends the account).
# (h2load does not resolve *.localhost: the loopback address, nginx's only site.)
awk -v base="https://127.0.0.1:$port" '$3 == 200 {print base $2}' "$tmp/walk.log" > "$tmp/mix.txt"
auth="Authorization: Basic $(printf '%s:%s' "$QM_DEMO_USER" "$QM_DEMO_PASSWORD" | base64 -w0)"
: > "$tmp/requests.log"
for proto in h1 h2; do
    flags=(--h1)
    [ "$proto" = h2 ] && flags=(-m 4)
    echo "== h2load $proto: $REQUESTS requests, $CLIENTS clients, mix of $(wc -l < "$tmp/mix.txt") walk requests =="
    # -t 1: one client thread (the machine has two cores; nginx has one worker).
    timeout 120 h2load "${flags[@]}" -t 1 -c "$CLIENTS" -n "$REQUESTS" -H "$auth" -i "$tmp/mix.txt" 2>&1 \
        | grep -E "^(finished|requests:|status codes|traffic|TLS Protocol|Application protocol|time for request)"
done
# New connections: one request each, as a learner's first request of a session
# (full TLS handshake, no resumption).
echo "== h2load h1, new connections: $CLIENTS x 25 connections of one request =="
for _ in $(seq 25); do
    timeout 60 h2load --h1 -t 1 -c "$CLIENTS" -n "$CLIENTS" -H "$auth" -i "$tmp/mix.txt" 2>&1 | grep -E "^finished"
done | awk '{v = $3; sub(/,$/, "", v); ms = v ~ /ms$/ ? v + 0 : (v ~ /s$/ ? v * 1000 : v + 0); t += ms; n++}
  END {printf "  %d handshakes in %.0f ms: %.0f new connections/s\n", n * '"$CLIENTS"', t, n * '"$CLIENTS"' * 1000 / t}'
echo "== the held connections after the load runs =="
echo "  established at nginx's port: $(held_conns)"
echo stop >&7
exec 7>&-
wait_for 300 holder_said "still open" || abort "the held connections were checked in 300 s"
grep "^still open" "$tmp/hold.out" | sed 's/^/  /'
wait "$holder_pid"; holder_status=$?
holder_pid=""
echo "== nginx's answers during the load runs =="
awk '{s[$3" "$4]++} END {for (k in s) printf "  %s: %d\n", k, s[k]}' "$tmp/requests.log"
echo "== machine =="
echo "  $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), nginx $(nginx -v 2>&1 | cut -d/ -f2), load average $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$holder_status" -eq 0 ] || abort "every held connection still open after the load runs"
