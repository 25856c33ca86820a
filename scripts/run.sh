#!/usr/bin/env bash
# Builds the program (release) and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DASHVALE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target ashvale2
exec "$build/ashvale2" "$@"
