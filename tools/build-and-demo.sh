#!/usr/bin/env bash
# The main job, from a fresh machine: installs what is missing from Debian, builds the plug-in
# (release preset), installs it into ~/.vst3, builds the render tool, renders the demo through
# the INSTALLED bundle and prints where the files are.
#
#   tools/build-and-demo.sh [DEMO_FOLDER]      (default: build/demo)
#
# Safe to run again: the build redoes only what changed, and the demo files are replaced whole.
# YSMER_BUILD_DIR picks another build folder (default build/release), YSMER_JOBS the job count.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

build="${YSMER_BUILD_DIR:-build/release}"
jobs="${YSMER_JOBS:-$(nproc)}"
demo="${1:-build/demo}"
bundle="$HOME/.vst3/YsmerKestrane.vst3"
log="build/build-and-demo.log"

mkdir -p build
: > "$log"

# Runs a step with its output in the log; on failure shows the end of the log and stops.
step() {
    local title="$1"
    shift
    echo "== $title"
    if ! "$@" >> "$log" 2>&1; then
        tail -n 60 "$log"
        echo "== failed: $title (whole log: $here/$log)"
        exit 1
    fi
}

echo "== checking the Debian packages the build needs"
bash tools/install-deps.sh
step "configuring ($build)" cmake --preset release -B "$build"
step "building the plug-in and installing it into ~/.vst3" \
    cmake --build "$build" -j "$jobs" --target YsmerKestraneInstallVst3
step "building the render tool" cmake --build "$build" -j "$jobs" --target kestrane-render

echo "== rendering the demo through $bundle"
"$build/tools/kestrane-render" --plugin "$bundle" --demo "$demo"

echo
echo "Installed plug-in: $bundle"
echo "Render tool:       $here/$build/tools/kestrane-render --help"
