#!/bin/sh
# Starts or stops the throwaway S3-compatible server of a test run.
#   s3_harness.sh start DIR SOURCE_DIR   starts the server on 127.0.0.1 at a
#                                       free port, with signature checking
#                                       on and the buckets qrv-test and
#                                       qrv-dest, and writes DIR/conn.env
#   s3_harness.sh stop DIR              stops the server and removes its data
# The server is the one scripts/install-deps.sh installs under .deps/. Since
# it does not check signatures of version 4 itself, clients reach it through
# tests/reference/s3_signing_proxy.py, which checks every signature with
# botocore and refuses stores without the bucket-owner ACL.
set -eu
cmd=$1; dir=$2
stop_server() {
    for pidfile in "$dir/pid" "$dir/proxy.pid"; do
        [ -f "$pidfile" ] || continue
        pid=$(cat "$pidfile")
        kill "$pid" 2>/dev/null || true
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
        kill -9 "$pid" 2>/dev/null || true
    done
    [ -f "$dir/data" ] && rm -rf "$(cat "$dir/data")"
    return 0
}
case "$cmd" in
start)
    src=$3
    server="$src/.deps/s3rver/node_modules/s3rver/bin/s3rver.js"
    [ -f "$server" ] || { echo "S3 test server missing; run scripts/install-deps.sh" >&2; exit 1; }
    stop_server
    rm -rf "$dir"; mkdir -p "$dir"
    data=$(mktemp -d /tmp/qrv-s3-XXXXXX)
    echo "$data" > "$dir/data"
    free_port() {
        python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
    }
    port=$(free_port)
    proxy_port=$(free_port)
    python3 "$src/tests/reference/s3_signing_proxy.py" "$proxy_port" "$port" S3RVER S3RVER \
        </dev/null >"$dir/proxy.log" 2>&1 &
    echo $! > "$dir/proxy.pid"
    setsid node "$server" -d "$data/store" -a 127.0.0.1 -p "$port" --silent --no-vhost-buckets \
        --configure-bucket qrv-test --configure-bucket qrv-dest </dev/null >"$dir/server.log" 2>&1 &
    echo $! > "$dir/pid"
    i=0
    until python3 -c "import socket; [socket.create_connection(('127.0.0.1',p),1) for p in ($port,$proxy_port)]" \
            2>/dev/null; do
        i=$((i + 1))
        if [ $i -gt 300 ] || ! kill -0 "$(cat "$dir/pid")" 2>/dev/null || ! kill -0 "$(cat "$dir/proxy.pid")" 2>/dev/null; then
            cat "$dir/server.log" "$dir/proxy.log" >&2; stop_server; exit 1
        fi
        sleep 0.1
    done
    printf 'endpoint=http://127.0.0.1:%s\naccess_key=S3RVER\nsecret_key=S3RVER\n' "$proxy_port" > "$dir/conn.env"
    ;;
stop)
    stop_server
    rm -rf "$dir"
    ;;
*) echo "usage: $0 start DIR SOURCE_DIR | stop DIR" >&2; exit 2 ;;
esac
