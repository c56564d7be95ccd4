#!/usr/bin/env bash
# The whole test suite through CTest, from a fresh machine: installs what is
# missing, then configures, builds and tests three configurations:
#   release   optimised GCC build: engine, plug-in bundle, hosted and tool tests
#   sanitize  clang with AddressSanitizer + UndefinedBehaviorSanitizer, plus the
#             libFuzzer targets, each run for a bounded time
#   tsan      ThreadSanitizer on the engine's thread hand-over
# Any failure stops the script with a non-zero status.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash tools/install-deps.sh

jobs="${YSMER_JOBS:-$(nproc)}"
presets=("${@:-release sanitize tsan}")
read -r -a presets <<< "${presets[*]}"

# Tests that open an editor need an X display: always a virtual one of our own,
# never whatever display the caller happens to have.
run_ctest() {
    xvfb-run -a -s "-screen 0 1920x1200x24" ctest "$@"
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
    echo "=== ${preset}: test"
    run_ctest --preset "$preset" -j "$jobs"
    echo "=== ${preset}: done in $(( $(date +%s) - start )) s"
done
