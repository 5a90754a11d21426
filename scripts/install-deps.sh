#!/bin/sh
# Installs every Debian package the build, the demo and the tests need.
# Safe to run again: apt-get skips what is already installed.
set -eu
PACKAGES="build-essential cmake pkg-config libgtest-dev libpq-dev libssl-dev \
libzip-dev zip unzip nlohmann-json3-dev libboost1.81-dev libboost-url1.81-dev \
libhowardhinnant-date-dev libcurl4-openssl-dev tzdata \
postgresql-15 postgresql-client-15 python3 python3-cryptography openssl \
libisal-dev python3-boto3 python3-botocore clang \
libclang-rt-14-dev"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# npm for the S3-compatible test server; a node installation that brings its
# own npm serves as well.
command -v npm >/dev/null 2>&1 || missing="$missing nodejs npm"
if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi
# The S3-compatible test server, at a fixed version, inside the project's
# .deps folder (ignored by git).
S3RVER_VERSION=3.7.1
s3dir="$(cd "$(dirname "$0")/.." && pwd)/.deps/s3rver"
if ! grep -qs "\"version\": \"$S3RVER_VERSION\"" "$s3dir/node_modules/s3rver/package.json"; then
    mkdir -p "$s3dir"
    npm install --prefix "$s3dir" --no-audit --no-fund --no-save "s3rver@$S3RVER_VERSION" </dev/null
fi
