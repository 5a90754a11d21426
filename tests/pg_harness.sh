#!/bin/sh
# Starts or stops the throwaway PostgreSQL 15 server of a test run.
#   pg_harness.sh start DIR SCHEMA_SQL   creates a cluster, listens on
#                                       127.0.0.1 only, loads the fixture schema
#                                       into the template database qrv_fixture
#                                       and writes DIR/conn.env
#   pg_harness.sh stop DIR              stops the server and removes it
# As root the server runs as the postgres user, since PostgreSQL refuses root.
# The cluster lives in a folder of its own under /tmp, owned by the server's
# user, so that it works wherever DIR is (even below a folder only root may
# enter); DIR/cluster names that folder.
set -eu
cmd=$1; dir=$2
bin=/usr/lib/postgresql/15/bin
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
stop_cluster() {
    [ -f "$dir/cluster" ] || return 0
    cluster=$(cat "$dir/cluster")
    if [ -f "$cluster/data/postmaster.pid" ]; then
        as_owner "$bin/pg_ctl" -D "$cluster/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$cluster"
}
case "$cmd" in
start)
    schema=$3
    stop_cluster
    rm -rf "$dir"; mkdir -p "$dir"
    cluster=$(mktemp -d /tmp/qrv-pg-XXXXXX)
    echo "$cluster" > "$dir/cluster"
    [ "$(id -u)" -eq 0 ] && chown postgres "$cluster"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    password=$(python3 -c 'import secrets; print(secrets.token_hex(16))')
    (umask 077 && echo "$password" > "$cluster/pwfile")
    [ "$(id -u)" -eq 0 ] && chown postgres "$cluster/pwfile"
    if ! as_owner "$bin/initdb" -D "$cluster/data" -U qrv_test --pwfile="$cluster/pwfile" -A scram-sha-256 \
            -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1; then
        cat "$dir/initdb.log" >&2; exit 1
    fi
    if ! as_owner "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
            -o "-p $port -k $cluster -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off -c max_connections=200 -c TimeZone=UTC" \
            start >/dev/null; then
        cat "$cluster/server.log" >&2; exit 1
    fi
    export PGPASSWORD="$password"
    psql -q -h 127.0.0.1 -p "$port" -U qrv_test -d postgres -v ON_ERROR_STOP=1 -c "CREATE DATABASE qrv_fixture"
    psql -q -h 127.0.0.1 -p "$port" -U qrv_test -d qrv_fixture -v ON_ERROR_STOP=1 -f "$schema" >/dev/null
    printf 'host=127.0.0.1\nport=%s\nuser=qrv_test\npassword=%s\ntemplate=qrv_fixture\n' "$port" "$password" > "$dir/conn.env"
    ;;
stop)
    stop_cluster
    rm -rf "$dir"
    ;;
*) echo "usage: $0 start|stop DIR [SCHEMA_SQL]" >&2; exit 2 ;;
esac
