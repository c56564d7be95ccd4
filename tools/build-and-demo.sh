#!/usr/bin/env bash
# The main job, from a fresh machine: installs what is missing from Debian, builds the plug-in
# (release preset), installs it into ~/.vst3, builds the render tool, renders the demo through
# the INSTALLED bundle, refreshes the editor pictures in docs/ from it and prints where the
# files are.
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
step "building the editor picture tool" cmake --build "$build" -j "$jobs" --target kestrane-snapshot

echo "== rendering the demo through $bundle"
"$build/tools/kestrane-render" --plugin "$bundle" --demo "$demo"

# The editor as a host shows it, each picture on a virtual X server of its own (never the
# caller's display).
editor_pictures() {
    local tool=("$build/tools/snapshot/kestrane-snapshot" --plugin "$bundle")
    local server=(xvfb-run -a -s "-screen 0 1920x1200x24")
    "${server[@]}" "${tool[@]}" -o docs/editor.png &&
        "${server[@]}" "${tool[@]}" --size 1060x520 --hover Mix -o docs/editor-hint-2x.png
}
step "pictures of the editor through $bundle into docs/" editor_pictures

echo
echo "Installed plug-in: $bundle"
echo "Render tool:       $here/$build/tools/kestrane-render --help"
echo "Editor pictures:   $here/docs/editor.png $here/docs/editor-hint-2x.png ($here/$build/tools/snapshot/kestrane-snapshot --help)"
