#!/bin/sh
# Benchmark of a whole export: fills a throwaway database with ROWS issue
# trackers and ROWS API operations for one organisation, runs the exporter
# (self-hosted target, existing key pair) and prints the elapsed time and the
# peak memory. Run it with two sizes to see that memory does not grow with
# the data:   bench/export_bench.sh 20000 && bench/export_bench.sh 200000
# Needs a build (./scripts/test.sh or ./scripts/demo.sh) first.
set -eu
rows=${1:-100000}
cd "$(dirname "$0")/.."
root=$(pwd)
run=$(mktemp -d /tmp/qrv-bench-XXXXXX)
trap './tests/pg_harness.sh stop "$run/pg"; rm -rf "$run"' EXIT INT TERM
./tests/pg_harness.sh start "$run/pg" tests/fixtures/schema.sql
. "$run/pg/conn.env"
export PGPASSWORD="$password"
psql -q -h "$host" -p "$port" -U "$user" -d postgres -c "CREATE DATABASE bench TEMPLATE qrv_fixture"
psql -q -h "$host" -p "$port" -U "$user" -d bench -v ON_ERROR_STOP=1 -v rows="$rows" <<'SQL'
INSERT INTO users (user_id, email) VALUES ('e0000000-0000-4000-8000-000000000001', 'owner@example.test');
INSERT INTO issue_trackers (issue_tracker_id, owner_id, name, data)
  SELECT gen_random_uuid(), 'e0000000-0000-4000-8000-000000000001', 'Tracker ' || g,
         jsonb_build_object('url', 'https://tracker.example.test/' || g, 'labels', jsonb_build_array('a', 'b', g))
  FROM generate_series(1, :rows) g;
INSERT INTO apihub.apihub_api_operations (id, tenant_id, api_target_id, definition_source_origin,
    definition_source_mode, type, endpoint, name, last_update, annotations)
  SELECT gen_random_uuid(), 'e0000000-0000-4000-8000-000000000001', gen_random_uuid(), 'Quorvel Website', 'file',
         'GET', '/items/' || g, 'Get item ' || g, now(), jsonb_build_object('tag', 'é' || g)
  FROM generate_series(1, :rows) g;
SQL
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
printf '%s\n1\n\n' "$run/install/kpl.ini" |
    (cd "$run/work" && TMPDIR="$run/tmp" /usr/bin/time -f "rows=$rows elapsed=%es peak_rss=%MKiB" \
        "$root/build/quorvel-exporter" >/dev/null)
