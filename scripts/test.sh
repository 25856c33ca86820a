#!/usr/bin/env bash
# Builds everything under the sanitizers and runs every check: unit tests, fuzz corpora, the run
# command from a copy of the tracked tree, the suite again in the optimised build that command
# makes, a brief benchmark pass in that build and the formatting check. Installs missing
# packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages

build=build/test
# A compiler cache and the LLVM linker are used where the machine has them. Each test program
# runs as a few shards, each a process running its share of the tests in turn: starting a
# sanitized program costs more than most tests do, and on two cores a process per test would
# spend most of CI's time starting programs.
cores=$(nproc)
cache=()
if command -v ccache >/dev/null; then
    cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
linker=()
if command -v ld.lld >/dev/null; then
    linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
fi
shards=$((cores > 4 ? cores : 4))
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DASHVALE_SANITIZE=ON -DASHVALE_BENCH=OFF \
    -DASHVALE_TEST_SHARDS=$shards "${cache[@]}" "${linker[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
(cd "$build" && ctest --output-on-failure -j"$(nproc)")

# The run command as a newcomer runs it, from a copy of the tracked tree, until the main menu
# shows; then the optimised build it made runs the suite too, since that is the build players
# run and an optimiser or allocator can change what the sanitizer build never shows.
fresh=build/fresh
bash tests/run_command_check.sh "$fresh"
release=$fresh/build/release
# The linker too, which the program's own build leaves as it is: a hundred test programs link.
cmake -S "$fresh" -B "$release" -DASHVALE_TESTS=ON -DASHVALE_TEST_SHARDS=$shards "${linker[@]}" \
    >/dev/null
cmake --build "$release" -j"$(nproc)"
(cd "$release" && ctest --output-on-failure -j"$(nproc)")

# The brief benchmark pass only shows that every benchmark runs; under the sanitizers it took
# minutes of CI's time.
"$release/bench/engine_bench" --benchmark_min_time=0.001 >/dev/null

clang-format --dry-run --Werror $(git ls-files '*.cc' '*.h')

if [ -n "$(git status --porcelain)" ]; then
    echo "the run left the tree changed:" >&2
    git status --porcelain >&2
    exit 1
fi
