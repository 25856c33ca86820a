#!/usr/bin/env bash
# Builds the program (release) and runs it with the given arguments. Without game data in the
# project folder (no "ashvale2.cfg" and no .dat archive there) it builds the content generator,
# brings the generated game in build/content up to date (the content step, which the tests run
# too: written anew only when the generator's output has changed) and starts the program there.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
source scripts/packages.sh
ensure_packages

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DASHVALE_TESTS=OFF >/dev/null

if [ -e ashvale2.cfg ] || compgen -G "*.dat" >/dev/null; then
    cmake --build "$build" -j"$(nproc)" --target ashvale2
    exec "$build/ashvale2" "$@"
fi

content=build/content
cmake --build "$build" -j"$(nproc)" --target ashvale2 ashvale_content
# A set written before the content step kept a stamp is written anew.
[ -e "$content/content.stamp" ] || rm -rf "$content"
"$build/tools/ashvale_content" --update "$content"
cd "$content"
exec "$root/$build/ashvale2" "$@"
