#!/bin/sh
# Installs the packages, builds the exporter and runs it on a demonstration
# installation: a local PostgreSQL server holding a small sample database,
# a settings file, a licence file and storage folders under demo/run/. The
# exporter's questions are answered through its standard input (settings
# path, then target 1 = self-hosted). Shows the package's path and entries.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target quorvel-exporter

run="$root/demo/run"
rm -rf "$run"
mkdir -p "$run/work" "$run/tmp"
pg="$run/pg"
trap './tests/pg_harness.sh stop "$pg"' EXIT INT TERM
./tests/pg_harness.sh start "$pg" tests/fixtures/schema.sql
. "$pg/conn.env"
export PGPASSWORD="$password"
psql -q -h "$host" -p "$port" -U "$user" -d postgres -c "CREATE DATABASE quorvel TEMPLATE qrv_fixture"
for f in demo/sql/*.sql; do
    psql -q -h "$host" -p "$port" -U "$user" -d quorvel -v ON_ERROR_STOP=1 -f "$f" >/dev/null
done

install="$run/install"
mkdir -p "$install/quorvel/shared/license" "$install/storage/targets/5d6e0000-0000-4000-8000-000000000001" \
         "$install/apihub/0d000000-0000-4000-8000-000000000001"
cat > "$install/quorvel/kpl.ini" <<INI
[storage]
base_storage=$install/storage
[databases]
databases.connections.master.connection.host=$host
databases.connections.master.connection.port=$port
databases.connections.master.connection.db=quorvel
databases.connections.master.connection.user=$user
databases.connections.master.connection.password=$password
[secrets]
target_secret_salt=demo-target-salt
uploads_salt=demo-uploads-salt
INI
cp demo/license_info.json "$install/quorvel/shared/license/license_info.json"
echo "demo scan report" > "$install/storage/targets/5d6e0000-0000-4000-8000-000000000001/report.txt"
echo "openapi: 3.0.0" > "$install/apihub/0d000000-0000-4000-8000-000000000001/petstore.def"

printf '%s\n1\n\n' "$install/quorvel/kpl.ini" | (cd "$run/work" && TMPDIR="$run/tmp" "$root/build/quorvel-exporter")
package=$(ls -d "$run"/tmp/*/dravona_platform.zip)
echo
echo "Package: $package"
# Lists a zip's entries; with --lines N also shows the first N lines of each
# text entry (.jsonl, .json, .dat).
show_zip() {
    python3 - "$@" <<'PY'
import sys, zipfile
path, lines = sys.argv[1], int(sys.argv[3]) if len(sys.argv) > 3 else 0
with zipfile.ZipFile(path) as z:
    for info in z.infolist():
        print(f"  {info.file_size:>10}  {info.filename}")
    for info in z.infolist():
        if lines and info.filename.endswith((".jsonl", ".json", ".dat")):
            text = z.read(info.filename).decode().splitlines()
            print(f"\n{info.filename} ({len(text)} lines):")
            for line in text[:lines]:
                print("  " + line)
PY
}
show_zip "$package"
echo "Private key for the import: $run/work/.keys/private_key.pem"

# Open the package as the importing side would, with an independent decrypter.
check="$run/check"
mkdir -p "$check"
unzip -q -o "$package" data.zip.encrypted -d "$check"
python3 tests/reference/hybrid_reference.py decrypt "$run/work/.keys/private_key.pem" \
    "$check/data.zip.encrypted" "$check/data.zip"
echo
echo "Decrypted data.zip:"
show_zip "$check/data.zip" --lines 3

# Read every file of the package back, as the operator of a self-hosted
# platform would before importing it.
echo
echo "Package inspection:"
"$root/build/quorvel-package-inspect" "$package" "$run/work/.keys/private_key.pem"
