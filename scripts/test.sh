#!/usr/bin/env bash
# Builds everything under the sanitizers and runs every check: unit tests, fuzz corpora,
# a brief benchmark pass and the formatting check. Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DASHVALE_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy GTEST_SHUFFLE=1
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
(cd "$build" && ctest --output-on-failure -j"$(nproc)" -LE bench)

"$build/bench/engine_bench" --benchmark_min_time=0.001 >/dev/null

clang-format --dry-run --Werror $(git ls-files '*.cc' '*.h')

if [ -n "$(git status --porcelain)" ]; then
    echo "the run left the tree changed:" >&2
    git status --porcelain >&2
    exit 1
fi
