#!/bin/sh
# Export benchmark against PostgreSQL's own JSON output.
#   bench/export_bench.sh [ROWS [ROUNDS]]      (defaults: 200000 rows, 3 rounds)
# Makes a throwaway database from tests/fixtures/schema.sql, inserts the owner
# user and runs every bench/data/*.sql in name order with the psql variables
# `rows` (base size) and `org` (the owner's id). Then, alternating for ROUNDS
# rounds: (a) every statement of every bench/copy/*.sql, each a COPY of the
# rows as JSON that the exporter reads, and (b) the exporter's whole run
# (self-hosted target, existing key pair). Prints rows, JSON Lines bytes, the
# time of each phase of the exporter (from the times at which its console
# lines arrive), peak memory, package size and the ratio of (b) to (a).
# Needs a build (./scripts/test.sh or ./scripts/demo.sh) first.
set -eu
rows=${1:-200000}
rounds=${2:-3}
org=e0000000-0000-4000-8000-000000000001
cd "$(dirname "$0")/.."
root=$(pwd)
exporter=${QRV_BENCH_EXPORTER:-$root/build/quorvel-exporter}
run=$(mktemp -d /tmp/qrv-bench-XXXXXX)
trap './tests/pg_harness.sh stop "$run/pg"; rm -rf "$run"' EXIT INT TERM
./tests/pg_harness.sh start "$run/pg" tests/fixtures/schema.sql
. "$run/pg/conn.env"
export PGPASSWORD="$password"
db() { psql -X -q -h "$host" -p "$port" -U "$user" -v ON_ERROR_STOP=1 "$@"; }
db -d postgres -c "CREATE DATABASE bench TEMPLATE qrv_fixture"
db -d bench -c "INSERT INTO users (user_id, email, owner_id) VALUES ('$org', 'owner@example.test', NULL)"
for f in bench/data/*.sql; do
    [ -e "$f" ] || continue
    db -d bench -v rows="$rows" -v org="$org" -f "$f"
done
db -d bench -c "VACUUM ANALYZE"

mkdir -p "$run/install/shared/license" "$run/storage/targets" "$run/work/.keys" "$run/tmp"
cat > "$run/install/kpl.ini" <<INI
base_storage=$run/storage
databases.connections.master.connection.host=$host
databases.connections.master.connection.port=$port
databases.connections.master.connection.db=bench
databases.connections.master.connection.user=$user
databases.connections.master.connection.password=$password
target_secret_salt=bench
uploads_salt=bench
INI
cp demo/license_info.json "$run/install/shared/license/"
openssl genrsa -traditional -out "$run/work/.keys/private_key.pem" 2048 2>/dev/null
openssl rsa -in "$run/work/.keys/private_key.pem" -pubout -out "$run/work/.keys/public_key.pem" 2>/dev/null

field() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]] or "")' "$@"; }

# (a): every COPY statement, output to a file as the exporter writes files.
copy_round() {
    python3 bench/timed_run.py "$run/copy.json" sh -c '
        for f in bench/copy/*.sql; do
            [ -e "$f" ] || continue
            psql -X -q -h "$1" -p "$2" -U "$3" -v ON_ERROR_STOP=1 -d bench -v org="$4" -f "$f"
        done > "$5"' copy "$host" "$port" "$user" "$org" "$run/copy.out"
    field "$run/copy.json" elapsed
}

# (b): the exporter's run; times its phases, peak memory and package.
export_round() {
    rm -rf "$run/tmp"/*
    printf '%s\n1\n\n' "$run/install/kpl.ini" |
        (cd "$run/work" && TMPDIR="$run/tmp" python3 "$root/bench/timed_run.py" "$run/run.json" "$exporter" \
            2>"$run/stderr" >/dev/null)
    field "$run/run.json" elapsed
}

echo "rows=$rows rounds=$rounds data: $(ls bench/data | tr '\n' ' ')"
copy_times=""
export_times=""
i=1
while [ "$i" -le "$rounds" ]; do
    a=$(copy_round)
    b=$(export_round)
    copy_times="$copy_times $a"
    export_times="$export_times $b"
    package=$(field "$run/run.json" package)
    if [ -z "$package" ] || [ ! -f "$package" ]; then
        echo "round $i: the export failed:" >&2
        cat "$run/stderr" >&2
        exit 1
    fi
    python3 - "$i" "$a" "$b" "$run/run.json" "$(stat -c %s "$package")" <<'PY'
import json, sys
i, a, b, run_path, size = sys.argv[1:]
run = json.load(open(run_path))
phases, rss_kib = run["phases"], run["peak_rss_kib"]
text = ", ".join(f"{k} {v:.2f}" for k, v in phases.items())
print(f"round {i}: (a) COPY {float(a):.2f} s | (b) export {float(b):.2f} s [{text}]"
      f" | peak RSS {int(rss_kib) / 1024:.1f} MiB | package {int(size) / 1048576:.1f} MiB")
PY
    if [ "$i" -eq 1 ]; then
        unzip -tq "$package" >/dev/null
        mkdir -p "$run/levels"
        set -- $(python3 bench/package_figures.py "$package" "$run/work/.keys/private_key.pem" "$run/levels")
        copy_rows=$(wc -l < "$run/copy.out")
        copy_bytes=$(wc -c < "$run/copy.out")
        echo "COPY: $copy_rows rows, $copy_bytes bytes of JSON | export: $1 rows, $2 bytes of JSON Lines, data.zip $3 bytes"
    fi
    i=$((i + 1))
done
# The deflate levels on this run's own data: the JSON Lines files and the
# encrypted archive, compressed at each level in memory.
if cmake --build build --target deflate-levels >/dev/null 2>&1; then
    echo "deflate levels, JSON Lines files:"
    find "$run/levels/data" -type f -name '*.jsonl' -print0 | xargs -0 build/deflate-levels | sed 's/^/  /'
    echo "deflate levels, encrypted archive:"
    build/deflate-levels "$run/levels/data.zip.encrypted" | sed 's/^/  /'
fi
rm -rf "$run/levels"
python3 - "$copy_times" "$export_times" <<'PY'
import statistics, sys
a = [float(x) for x in sys.argv[1].split()]
b = [float(x) for x in sys.argv[2].split()]
ma, mb = statistics.median(a), statistics.median(b)
print(f"median: (a) COPY {ma:.2f} s, (b) export {mb:.2f} s, ratio b/a {mb / ma:.2f}"
      f" (best: {min(b) / min(a):.2f})")
PY
