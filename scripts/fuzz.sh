#!/usr/bin/env bash
# Fuzzes every target (or the ones named) for SECONDS each with libFuzzer, on an engine built
# with clang, coverage and the sanitizers, out of the tree. ASHVALE_FUZZ_JOBS targets (default 3)
# run side by side, and a target goes on after a crash until its time is up, keeping every crash
# input. New inputs and crash inputs stay in the build folder; the seed corpora in fuzz/corpus
# are only read. One input may take ASHVALE_FUZZ_TIMEOUT seconds (default 10), or the target's
# own limit in the table below. Installs what is missing first.
#   scripts/fuzz.sh SECONDS [TARGET...]     e.g. scripts/fuzz.sh 60 pcx wildcard
# Exits 1 when any target found a crash, a leak, a timeout or ran out of memory.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 SECONDS [TARGET...]" >&2
    exit 2
fi
seconds=$1
shift

PACKAGES+=(clang)
ensure_packages

# Absolute paths: some targets change their working folder.
build=$(realpath -m "${ASHVALE_FUZZ_BUILD:-build/fuzz-clang}")
seeds=$(realpath fuzz/corpus)
jobs=${ASHVALE_FUZZ_JOBS:-3}
# Seconds per input of the targets that play and save a whole game at every input.
declare -A input_timeouts=([play_save]=60 [save_handlers]=30)
# Targets whose start-up costs many inputs: libFuzzer's fork jobs, the first ones a second long,
# would spend their time starting. These run in one process instead, started again after a crash
# until the time is up.
declare -A one_process=([play_save]=1)
if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < <(sed -n 's/^engine_fuzzer(\([a-z0-9_]*\))$/\1/p' fuzz/CMakeLists.txt)
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DASHVALE_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]/%/_fuzz}" >/dev/null

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# The generated content, written once per build of a target for all its fork jobs.
export ASHVALE_FUZZ_CACHE="$build/fuzz-cache"
export UBSAN_OPTIONS=print_stacktrace=1

# One target's run; its summary goes to $runs/summary, its new crash inputs to $runs/found.
fuzz_one() {
    local target=$1
    local runs="$build/fuzz-runs/$target"
    mkdir -p "$runs/corpus" "$runs/artifacts"
    local log="$runs/last.log"
    local before
    before=$(ls "$runs/artifacts")
    # The first folder takes the new inputs; the seeds are only read.
    local status=0
    local timeout=${input_timeouts[$target]:-${ASHVALE_FUZZ_TIMEOUT:-10}}
    local options=(-timeout="$timeout" -rss_limit_mb=2048 -artifact_prefix="$runs/artifacts/")
    local stats
    if [ -n "${one_process[$target]:-}" ]; then
        local end=$(($(date +%s) + seconds)) left executions=0 part artifacts
        : >"$log"
        while left=$((end - $(date +%s))) && [ "$left" -gt 0 ]; do
            part=0
            artifacts=$(ls "$runs/artifacts" | wc -l)
            # No other process adds to the corpus: reading it again every second would cost
            # more as it grows.
            "$build/fuzz/${target}_fuzz" "${options[@]}" -max_total_time="$left" -reload=0 \
                -print_final_stats=1 "$runs/corpus" "$seeds/$target" >"$log.part" 2>&1 || part=$?
            cat "$log.part" >>"$log"
            executions=$((executions + $(sed -n 's/^stat::number_of_executed_units: *//p' \
                "$log.part" | tail -n 1 | grep . || echo 0)))
            [ "$part" -ne 0 ] && status=$part
            # A start that fails, or a seed that fails again with the input kept already, would
            # fail the same way at every start until the time is up.
            if [ "$part" -ne 0 ] && [ "$(ls "$runs/artifacts" | wc -l)" -eq "$artifacts" ]; then
                break
            fi
        done
        rm -f "$log.part"
        stats="#$executions in ${seconds}s $(grep -E '^#[0-9]+' "$log" | tail -n 1 \
            | grep -oE 'cov: [0-9]+|corp: [0-9]+' | tr '\n' ' ' || true)"
    else
        # -fork=1 runs the inputs in a child that a crash ends, while the parent keeps the input
        # and goes on until the time is up.
        "$build/fuzz/${target}_fuzz" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
            -max_total_time="$seconds" "${options[@]}" "$runs/corpus" "$seeds/$target" \
            >"$log" 2>&1 || status=$?
        stats=$(grep -E '^#[0-9]+' "$log" | tail -n 1 \
            | grep -oE '^#[0-9]+|cov: [0-9]+|corp: [0-9]+' | tr '\n' ' ' || true)
    fi
    comm -13 <(echo "$before") <(ls "$runs/artifacts") | sed "s|^|$runs/artifacts/|" \
        >"$runs/found"
    {
        echo "$target: ${stats:-no stats}(exit $status)"
        if [ "$status" -ne 0 ] || [ -s "$runs/found" ]; then
            grep -m 1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|SUMMARY' \
                "$log" | sed 's/^/    /' || true
        fi
        sed 's/^/    input: /' "$runs/found"
    } >"$runs/summary"
}

running=0
for target in "${targets[@]}"; do
    fuzz_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait || true

found=()
for target in "${targets[@]}"; do
    runs="$build/fuzz-runs/$target"
    cat "$runs/summary"
    while IFS= read -r artifact; do
        [ -n "$artifact" ] && found+=("$artifact")
    done <"$runs/found"
done

if [ ${#found[@]} -gt 0 ]; then
    echo "${#found[@]} input(s) to look at; replay one with $build/fuzz/<target>_fuzz <input>"
    exit 1
fi
echo "nothing found"
