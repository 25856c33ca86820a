#!/usr/bin/env bash
# The README's run command as a newcomer runs it: `bash scripts/run.sh` in a copy of the tracked
# tree (no build, no content, nothing untracked), under a virtual X server, until the program's
# window shows the main menu; then "e" is sent, and the program must exit with 0 and leave the
# generated game written. The copy and its build folder are kept between runs, so a second run
# builds only what changed.
#   tests/run_command_check.sh COPY
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--inner" ]; then
    copy=$(realpath -m "${1:?usage: $0 COPY}")
    stage="$copy.stage"
    rm -rf "$stage"
    mkdir -p "$copy" "$stage"
    git ls-files -z | tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$stage"
    # Only files whose bytes differ are copied, and they take the time of the copy: the copy's
    # build then rebuilds what changed and nothing else, whatever the working tree's times say.
    (cd "$stage" && find . -type f -print0) | while IFS= read -r -d '' file; do
        if ! cmp -s "$stage/$file" "$copy/$file"; then
            mkdir -p "$(dirname "$copy/$file")"
            cp "$stage/$file" "$copy/$file"
        fi
    done
    (cd "$copy" && find . -path ./build -prune -o -type f -print0) | while IFS= read -r -d '' file; do
        [ -e "$stage/$file" ] || rm -f "$copy/$file"
    done
    rm -rf "$stage"
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" --inner "$copy"
fi

copy=$2
golden=$(realpath tests/golden/demo/main_menu.pcx)
log="$copy/build/run_command.log"
shot="$copy/build/run_command_window.png"
mkdir -p "$copy/build"
rm -rf "$copy/build/content"

fail() {
    echo "run command check: $*" >&2
    tail -n 30 "$log" >&2 || true
    exit 1
}

# A newcomer's shell has no headless drivers set, as the test command's has; sound stays off.
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy bash "$copy/scripts/run.sh" >"$log" 2>&1 &
pid=$!  # run.sh ends in exec, so this becomes the program's pid

# The first build of a fresh copy takes minutes; the script's own failure ends the wait.
window=""
for _ in $(seq 1 4800); do
    kill -0 "$pid" 2>/dev/null || break
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.5
done
if [ -z "$window" ]; then
    status=0
    wait "$pid" || status=$?
    fail "no window appeared (run.sh exited with $status)"
fi

# The menu may still be fading in or loading: compare until it shows as the window tests saw it.
shown=false
for _ in $(seq 1 120); do
    if import -window "$window" "$shot" 2>/dev/null \
        && [ "$(compare -metric AE -fuzz 2% "$golden" "$shot" null: 2>&1 || true)" = "0" ]; then
        shown=true
        break
    fi
    sleep 0.5
done
if ! $shown; then
    kill "$pid" 2>/dev/null || true
    fail "the window never showed the main menu of $golden (last capture: $shot)"
fi

xdotool key --window "$window" e
status=0
for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
done
if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    fail "the program did not exit after \"e\""
fi
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program exited with $status"

for file in content.stamp ashvale2.cfg xr_res.ini data/scripts/scripts.lst; do
    [ -s "$copy/build/content/$file" ] || fail "the content step did not write $file"
done
echo "run command check: the main menu showed and \"e\" left the program with 0"
