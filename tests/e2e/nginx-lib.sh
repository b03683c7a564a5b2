# shellcheck shell=bash
# A real nginx serving the demo content with docs/nginx/quillmere.conf, on a
# loopback port, in a folder of its own (configuration, pid, logs, temporary
# files). Used by tests/e2e/nginx.sh and bench/nginx-capacity.sh.
#
#   qm_nginx_demo STATE CIPHER PICTURES ACCESS_LOG   (the demo served by nginx)
#   qm_nginx_stop

QM_NGINX_PID=""

# qm_nginx_site FILE: docs/nginx/quillmere.conf with its four deployment
# values, the content folder and the port replaced; fails when one of them is
# no longer in the file (the documentation and the test must not drift).
qm_nginx_site() {
    local state=$1 port=$2 dir=$3 site
    site=$(cat "$QM_SOURCE_DIR/docs/nginx/quillmere.conf") || return 1
    local pair from to
    for pair in \
        "listen 443 ssl http2;|listen 127.0.0.1:$port ssl http2;" \
        "server_name content.example.org;|server_name content.localhost;" \
        "/etc/ssl/quillmere/server.pem|$state/certs/server.pem" \
        "/etc/ssl/quillmere/server.key|$state/certs/server.key" \
        "/etc/nginx/quillmere.htpasswd|$dir/quillmere.htpasswd" \
        "root /srv/quillmere;|root $state/content;"; do
        from=${pair%%|*}
        to=${pair#*|}
        if [[ "$site" != *"$from"* ]]; then
            qm_say "docs/nginx/quillmere.conf no longer holds \"$from\""
            return 1
        fi
        site=${site//"$from"/"$to"}
    done
    printf '%s\n' "$site" > "$dir/site.conf"
}

qm_nginx_start() {
    local state=$1 port=$2 dir=$3 access_log=$4
    mkdir -p "$dir"
    qm_nginx_site "$state" "$port" "$dir" || return 1
    printf '%s:%s\n' "$QM_DEMO_USER" "$(openssl passwd -apr1 "$QM_DEMO_PASSWORD")" > "$dir/quillmere.htpasswd"
    # The connection limits the recipe sets in nginx.conf (docs/deploying.md), not more.
    local connections files
    connections=$(grep -o 'worker_connections [0-9][0-9]*' "$QM_SOURCE_DIR/docs/deploying.md" | head -1 | cut -d' ' -f2)
    files=$(grep -o 'worker_rlimit_nofile [0-9][0-9]*' "$QM_SOURCE_DIR/docs/deploying.md" | head -1 | cut -d' ' -f2)
    if [ -z "$connections" ] || [ -z "$files" ]; then
        qm_say "docs/deploying.md no longer sets worker_connections and worker_rlimit_nofile"
        return 1
    fi
    cat > "$dir/nginx.conf" <<CONF
worker_processes 1;
worker_rlimit_nofile $files;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections $connections; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    sendfile on;
    tcp_nopush on;
    server_tokens off;
    log_format quillmere '\$request_method \$uri \$status \$server_protocol \$bytes_sent';
    access_log $access_log quillmere;
    client_body_temp_path $dir/body;
    proxy_temp_path $dir/proxy;
    fastcgi_temp_path $dir/fastcgi;
    scgi_temp_path $dir/scgi;
    uwsgi_temp_path $dir/uwsgi;
    include $dir/site.conf;
}
CONF
    # As root the worker runs as nobody: it reads the content and the account file.
    chmod -R a+rX "$state/content" && chmod a+r "$dir/quillmere.htpasswd" || return 1
    local d=$state
    while [ "$d" != / ]; do chmod a+x "$d" 2>/dev/null; d=$(dirname "$d"); done
    d=$dir
    while [ "$d" != / ]; do chmod a+x "$d" 2>/dev/null; d=$(dirname "$d"); done
    nginx -t -q -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" || { cat "$dir/error.log" >&2; return 1; }
    nginx -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" -g 'daemon off;' &
    QM_NGINX_PID=$!
    local _
    for _ in $(seq 100); do
        if curl -s -o /dev/null --max-time 1 --cacert "$state/certs/ca.pem" "https://content.localhost:$port/"; then
            return 0
        fi
        kill -0 "$QM_NGINX_PID" 2>/dev/null || break
        sleep 0.1
    done
    cat "$dir/error.log" >&2
    return 1
}

# qm_nginx_demo STATE CIPHER PICTURE_CACHE ACCESS_LOG: the demo's certificates,
# a fresh account, the demo content and its deployment settings (as demo-lib.sh
# makes them, in STATE), served by nginx (in STATE/nginx) on a free loopback
# port. Sets QM_PORT and exports QM_DEMO_PASSWORD.
qm_nginx_demo() {
    local state=$1 cipher=$2 pictures=$3 access_log=$4
    qm_make_certs "$state" > /dev/null || return 1
    QM_DEMO_PASSWORD="$(qm_new_password)"
    export QM_DEMO_PASSWORD
    QM_PORT=$(qm_free_port)
    qm_build_content "$state" "$QM_PORT" "$pictures" "$(dirname "$cipher")/quillmere-check" > /dev/null || return 1
    qm_write_settings "$state" "$QM_PORT" "$cipher" 300 || return 1
    qm_nginx_start "$state" "$QM_PORT" "$state/nginx" "$access_log"
}

qm_nginx_stop() {
    if [ -n "$QM_NGINX_PID" ]; then
        kill "$QM_NGINX_PID" 2>/dev/null || true
        wait "$QM_NGINX_PID" 2>/dev/null || true
        QM_NGINX_PID=""
    fi
}

# qm_free_port: a loopback port nothing listens on (the kernel's choice).
qm_free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}
