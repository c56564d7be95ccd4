#!/usr/bin/env bash
# The whole test suite through CTest, from a fresh machine: installs what is
# missing, then configures, builds and tests four configurations:
#   release   optimised GCC build: engine, plug-in bundle, hosted and tool tests
#   sanitize  clang with AddressSanitizer + UndefinedBehaviorSanitizer, plus the
#             libFuzzer targets, each run for a bounded time
#   tsan      ThreadSanitizer on the engine's thread hand-over
#   windows   the Windows cross build (MinGW-w64), its tests under Wine; after release, whose
#             hosted tests it exchanges saved settings with
# The terminal gets a progress count per preset, every failure in full at the end and CTest's
# closing summary line; CTest's whole output is kept in build/<preset>-test.log.
# Any failure stops the script with a non-zero status.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash tools/install-deps.sh

source tools/build-jobs.sh
jobs="${YSMER_JOBS:-$(ysmer_build_jobs)}"
presets=("${@:-release sanitize tsan windows}")
read -r -a presets <<< "${presets[*]}"

# Tests that open an editor need an X display: always a virtual one of our own,
# never whatever display the caller happens to have. -noreset: by default the server resets
# whenever its last client leaves, and refuses a test that connects during the reset (seen
# on a loaded 2-core machine between two tests that run alone).
run_ctest() {
    xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" ctest "$@"
}

# Reads CTest's output: a counter (redrawn in place on a terminal, a line every tenth of the
# run otherwise), the name of each failed test as it fails, and each failure's output collected
# in $2 to be shown in full at the end.
follow_ctest() {
    local preset="$1" failures="$2" terminal=0
    [ -t 1 ] && terminal=1
    awk -v preset="$preset" -v failures="$failures" -v terminal="$terminal" '
        function progress(force) {
            line = sprintf("   %s: %d of %d tests done, %d failed", preset, done, total, failed)
            if (terminal) { printf "\r%s\033[K", line; fflush() }
            else if ((force && done != shown) || done >= next_line) {
                print line; fflush(); shown = done
                while (next_line <= done) next_line += step
            }
        }
        /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
            split($1, count, "/"); done++; total = count[2] + 0
            if (step == 0) { step = total > 10 ? int(total / 10) : 1; next_line = step }
            capturing = 0
            if ($0 ~ /\*\*\*|Failed|Not Run|Timeout|Exception/ && $0 !~ / Passed /) {
                failed++
                name = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", name); sub(/ \.+.*$/, "", name); sub(/  # GetParam.*$/, "", name)
                if (terminal) printf "\r\033[K"
                print "   FAILED: " name; fflush()
                print "===== " name > failures
                print $0 >> failures
                capturing = 1
            }
            progress(0)
            next
        }
        /^ *Start +[0-9]+: / { capturing = 0; next }
        /tests passed, .* tests failed out of/ { summary = $0; capturing = 0; next }
        capturing { print >> failures }
        END {
            if (terminal) printf "\r\033[K"
            progress(1)
            if (summary != "") print summary
        }'
}

for preset in "${presets[@]}"; do
    echo "=== ${preset}: configure and build"
    start=$(date +%s)
    mkdir -p build
    cmake --preset "$preset" > "build/${preset}-configure.log" 2>&1 || { cat "build/${preset}-configure.log"; exit 1; }
    log="build/${preset}-build.log"
    if ! cmake --build --preset "$preset" -j "$jobs" > "$log" 2>&1; then
        tail -n 80 "$log"
        echo "=== ${preset}: build failed (whole log: $log)"
        exit 1
    fi
    test_log="build/${preset}-test.log"
    failures="build/${preset}-test-failures.log"
    : > "$failures"
    echo "=== ${preset}: test (whole log: $test_log)"
    set +e
    run_ctest --preset "$preset" -j "$jobs" --output-on-failure 2>&1 | tee "$test_log" |
        follow_ctest "$preset" "$failures"
    statuses=("${PIPESTATUS[@]}")
    set -e
    status=${statuses[0]}
    if [ "$status" -ne 0 ]; then
        if [ -s "$failures" ]; then
            echo "=== ${preset}: the failures in full"
            cat "$failures"
        else
            tail -n 40 "$test_log"
        fi
        echo "=== ${preset}: tests failed (whole log: $test_log)"
        exit "$status"
    fi
    echo "=== ${preset}: done in $(( $(date +%s) - start )) s"
done
