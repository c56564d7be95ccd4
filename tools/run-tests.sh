#!/usr/bin/env bash
# The whole test suite through CTest, from a fresh machine: installs what is
# missing, then configures, builds and tests four configurations:
#   release   optimised GCC build: engine, plug-in bundle, hosted and tool tests
#   sanitize  clang with AddressSanitizer + UndefinedBehaviorSanitizer, plus the
#             libFuzzer targets, each run for a bounded time
#   tsan      ThreadSanitizer on the engine's thread hand-over
#   windows   the Windows cross build (MinGW-w64), its tests under Wine; after release, whose
#             hosted tests it exchanges saved settings with
# The terminal gets a progress count per preset, every failure in full and CTest's closing
# summary line; CTest's whole output is kept in build/<preset>-test.log. Every preset is built
# and tested even when one before it fails (to build or its tests), so one failure hides no
# other preset's result; the script ends with one line per preset and a non-zero status if
# any of them failed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash tools/install-deps.sh

source tools/build-jobs.sh
jobs="${YSMER_JOBS:-$(ysmer_build_jobs)}"
presets=("${@:-release sanitize tsan windows}")
read -r -a presets <<< "${presets[*]}"

# Tests that open an editor need an X display: always a virtual one of our own, never
# whatever display the caller happens to have, started once and shared by every test
# (tests/support/with-test-display.sh, which a test alone starts for itself).
run_ctest() {
    bash tests/support/with-test-display.sh ctest "$@"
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
            # A skipped test ("***Skipped") is no failure: CTest does not count it as one either.
            if ($0 ~ /\*\*\*|Failed|Not Run|Timeout|Exception/ && $0 !~ / Passed |\*\*\*Skipped/) {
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

# One line per preset for the summary at the end: "passed", or what failed.
declare -A outcome=()

# Configures, builds and tests one preset; returns non-zero with its outcome recorded.
run_preset() {
    local preset="$1" start
    start=$(date +%s)
    echo "=== ${preset}: configure and build"
    mkdir -p build
    if ! cmake --preset "$preset" > "build/${preset}-configure.log" 2>&1; then
        tail -n 40 "build/${preset}-configure.log"
        outcome[$preset]="configure failed (whole log: build/${preset}-configure.log)"
        return 1
    fi
    local log="build/${preset}-build.log"
    if ! cmake --build --preset "$preset" -j "$jobs" > "$log" 2>&1; then
        tail -n 80 "$log"
        outcome[$preset]="build failed (whole log: $log)"
        return 1
    fi
    local test_log="build/${preset}-test.log"
    local failures="build/${preset}-test-failures.log"
    : > "$failures"
    echo "=== ${preset}: test (whole log: $test_log)"
    set +e
    run_ctest --preset "$preset" -j "$jobs" --output-on-failure 2>&1 | tee "$test_log" |
        follow_ctest "$preset" "$failures"
    local statuses=("${PIPESTATUS[@]}")
    set -e
    local summary
    summary="$(grep -E 'tests passed, .* tests failed out of' "$test_log" | tail -n 1 | sed 's/^ *//')"
    if [ "${statuses[0]}" -ne 0 ]; then
        if [ -s "$failures" ]; then
            echo "=== ${preset}: the failures in full"
            cat "$failures"
        else
            tail -n 40 "$test_log"
        fi
        outcome[$preset]="tests failed: ${summary:-ctest exited with status ${statuses[0]}} (whole log: $test_log)"
        return 1
    fi
    outcome[$preset]="passed: ${summary} in $(( $(date +%s) - start )) s"
    echo "=== ${preset}: done in $(( $(date +%s) - start )) s"
}

failed=0
for preset in "${presets[@]}"; do
    run_preset "$preset" || failed=1
done

echo "=== summary"
for preset in "${presets[@]}"; do
    echo "   ${preset}: ${outcome[$preset]}"
done
exit "$failed"
