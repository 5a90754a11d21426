#!/bin/sh
# Installs the packages, builds everything and runs the whole test suite,
# including the throwaway PostgreSQL server that the database tests use.
# Then the checked runs: the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-sanitize), and every fuzz target for a
# bounded time (build-fuzz). Any finding fails the run.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# ccache speeds up local runs; a fresh CI machine has none and builds without.
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $launcher >/dev/null
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)")

echo "== The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRV_SANITIZE=ON $launcher >/dev/null
cmake --build build-sanitize -j"$(nproc)"
ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    sh -c 'cd build-sanitize && ctest --output-on-failure -j"$(nproc)"'

echo "== Fuzz targets, ${QRV_FUZZ_SECONDS:=30} s each"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRV_FUZZ=ON $launcher >/dev/null
cmake --build build-fuzz -j"$(nproc)"
for target in build-fuzz/fuzz/*_fuzz; do
    name=$(basename "$target" _fuzz)
    # New inputs go to a scratch corpus; the repository's corpus is only read.
    mkdir -p "build-fuzz/corpus/$name" build-fuzz/findings
    if ! "$target" -max_total_time="$QRV_FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="build-fuzz/findings/$name-" "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name"; then
        echo "Fuzz target $name found a failure; its input is in build-fuzz/findings/." >&2
        echo "Add it to tests/fuzz/corpus/$name/ as a regression case once it is mended." >&2
        exit 1
    fi
done
