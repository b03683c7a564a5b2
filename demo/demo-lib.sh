# shellcheck shell=bash
# Shared by scripts/demo, scripts/screenshot and tests/e2e/e2e-lib.sh: the demo's
# certificates, its content server, its served content and its deployment
# settings. Source it from bash; it sets no shell options of its own.
#
# Every function works in a state folder (build/demo for the demo):
#   certs/       private certificate authority and server certificate
#   content/     served copy of demo/content, the server's name and port written in
#   key.txt      the Twofish key of the enciphered [Server] values (mode 600)
#   quillmere.conf, rules.json, server.log, port

QM_SOURCE_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QM_DEMO_USER="apprenant"
QM_SERVER_PID=""
QM_PORT=""

qm_say() { printf '%s\n' "$*" >&2; }

# True when nothing listens on 127.0.0.1:PORT (and the port may be bound).
qm_port_free() {
    python3 - "$1" <<'PY'
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)
finally:
    s.close()
PY
}

# qm_make_certs STATE: the demo authority and a server certificate for
# content.localhost (kept from one run to the next while they verify).
qm_make_certs() {
    sh "$QM_SOURCE_DIR/tests/fixtures/make_certs.sh" "$1/certs"
}

# qm_new_password: a fresh random password for the demo account (12 characters).
qm_new_password() {
    python3 -c 'import secrets; print(secrets.token_urlsafe(9))'
}

# qm_start_server STATE PORT [REQUEST_LOG]
# Serves STATE/content over HTTPS with basic authentication on 127.0.0.1:PORT
# (PORT 0: the kernel picks one). The password comes from $QM_DEMO_PASSWORD.
# Sets QM_SERVER_PID and QM_PORT. The version list, the glossary, the syllabus
# and the certification page are served without authentication: the update
# check sends no credentials, and the other three open in the learner's browser.
# Connections stay open for 10 minutes: the viewer accepts the demo authority
# for pages only, so a download (the PDF of the resources page) works when it
# can reuse a connection that a page opened, and fails on a fresh one.
qm_start_server() {
    local state=$1 port=$2 request_log=${3:-}
    mkdir -p "$state/content"
    rm -f "$state/port"
    cat > "$state/rules.json" <<'JSON'
{
  "/versions.txt": {"auth": false},
  "/certification.html": {"auth": false},
  "/abeilles/glossaire.html": {"auth": false},
  "/abeilles/syllabus.html": {"auth": false},
  "/abeilles/style.css": {"auth": false}
}
JSON
    local extra=()
    if [ -n "$request_log" ]; then extra+=(--request-log "$request_log"); fi
    python3 "$QM_SOURCE_DIR/tests/fixtures/content_server.py" \
        --root "$state/content" --cert "$state/certs/server.pem" --key "$state/certs/server.key" \
        --user "$QM_DEMO_USER" --password-env QM_DEMO_PASSWORD --rules "$state/rules.json" \
        --port "$port" --port-file "$state/port" --idle-timeout 600 "${extra[@]}" \
        > "$state/server.log" 2>&1 &
    QM_SERVER_PID=$!
    local _
    for _ in $(seq 100); do
        if [ -s "$state/port" ]; then
            QM_PORT=$(tr -d '[:space:]' < "$state/port")
            return 0
        fi
        if ! kill -0 "$QM_SERVER_PID" 2>/dev/null; then
            wait "$QM_SERVER_PID" 2>/dev/null || true
            QM_SERVER_PID=""
            if grep -q "Address already in use" "$state/server.log"; then
                qm_say "Le port $port est déjà utilisé sur 127.0.0.1 : le serveur de démonstration ne peut pas démarrer."
                qm_say "Choisissez-en un autre, par exemple : QUILLMERE_DEMO_PORT=9443 $0"
            else
                qm_say "Le serveur de démonstration s'est arrêté au démarrage :"
                tail -n 20 "$state/server.log" >&2
            fi
            return 1
        fi
        sleep 0.1
    done
    qm_say "Le serveur de démonstration ne répond pas après 10 s (voir $state/server.log)."
    qm_stop_server
    return 1
}

# qm_stop_server: stops the server started by qm_start_server, if any.
qm_stop_server() {
    if [ -n "$QM_SERVER_PID" ]; then
        kill "$QM_SERVER_PID" 2>/dev/null || true
        wait "$QM_SERVER_PID" 2>/dev/null || true
        QM_SERVER_PID=""
    fi
}

# qm_build_content STATE PORT [PICTURE_CACHE] [CHECK_TOOL]: the served copy, with the
# server's name and port in place of @HOST@ (pictures drawn once into STATE/pictures by
# default), and the picture courses' slide-text files made by CHECK_TOOL (default
# $QM_CHECK_TOOL, else build/tools/quillmere-check of the source tree).
qm_build_content() {
    python3 "$QM_SOURCE_DIR/demo/build_content.py" --out "$1/content" \
        --host "content.localhost:$2" --cache "${3:-$1/pictures}" \
        --textes-tool "${4:-${QM_CHECK_TOOL:-$QM_SOURCE_DIR/build/tools/quillmere-check}}"
}

# qm_write_settings STATE PORT CIPHER DELAY_MS
# Writes STATE/quillmere.conf: the four [Server] values enciphered with CIPHER
# (quillmere-cipher) under a key made for this run, the demo authority, the
# version list and the outside links on the demo server, and the loading delay.
# The password is $QM_DEMO_PASSWORD.
qm_write_settings() {
    local state=$1 port=$2 cipher=$3 delay=$4
    local base="https://content.localhost:$port"
    (umask 077 && "$cipher" genkey > "$state/key.txt")
    local values
    values=$(printf '%s\n' "$QM_DEMO_USER" "$QM_DEMO_PASSWORD" "content" "localhost:$port" \
        | "$cipher" encipher "$state/key.txt") || return 1
    local user password host domain
    { read -r user; read -r password; read -r host; read -r domain; } <<< "$values"
    (umask 077 && cat > "$state/quillmere.conf" <<CONF
; Demo deployment settings, written by the demo scripts for this run.
; Server: $base/ (account "$QM_DEMO_USER", fresh password and key each run).
[Server]
User=$user
Password=$password
Host=$host
Domain=$domain
Key=$(cat "$state/key.txt")
CaFile=certs/ca.pem

[Update]
VersionListUrl=$base/versions.txt
DownloadSite=$base/

[Links]
CertificationSiteUrl=$base/certification.html
PublisherAddress=Démonstration

[Timing]
CourseLoadDelayMs=$delay
CONF
    )
    "$cipher" check "$state/quillmere.conf" > "$state/check.txt" 2>&1 || {
        qm_say "Les réglages de démonstration sont refusés par quillmere-cipher check :"
        cat "$state/check.txt" >&2
        return 1
    }
}

# qm_private_runtime DIR: a private runtime folder for Qt, and Chromium's
# sandbox off when running as root (it refuses to start otherwise).
qm_private_runtime() {
    if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR:-/nonexistent}" ]; then
        mkdir -p "$1"
        chmod 700 "$1"
        export XDG_RUNTIME_DIR="$1"
    fi
    if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
}
