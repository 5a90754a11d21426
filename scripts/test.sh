#!/bin/sh
# Installs the packages, builds everything and runs the whole test suite,
# including the throwaway PostgreSQL server that the database tests use.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)"
