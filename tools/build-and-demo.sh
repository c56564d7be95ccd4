#!/usr/bin/env bash
# The main job, from a fresh machine: installs what is missing from Debian, builds the plug-in
# (release preset), installs it into ~/.vst3 (its factory presets into ~/.vst3/presets, the LV2
# into ~/.lv2, the CLAP into ~/.clap, the application into ~/.local/bin), builds the render tool,
# renders the demo through the INSTALLED bundle, refreshes the editor pictures in docs/ from it
# and prints where the files are.
#
#   tools/build-and-demo.sh [DEMO_FOLDER]      (default: build/demo)
#
# Safe to run again: the build redoes only what changed, and the demo files are replaced whole.
# YSMER_BUILD_DIR picks another build folder (default build/release), YSMER_JOBS the job count.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

build="${YSMER_BUILD_DIR:-build/release}"
source tools/build-jobs.sh
jobs="${YSMER_JOBS:-$(ysmer_build_jobs)}"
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

# A build step: its output in the log; on a terminal, the build's own progress in percent on
# the step's line (from the "[done/total]" the build tool prints per command).
build_step() {
    local title="$1"
    shift
    if [[ ! -t 1 ]]; then
        step "$title" cmake --build "$build" -j "$jobs" "$@"
        return
    fi
    printf '== %s' "$title"
    local status=0
    set +e
    NINJA_STATUS="[%f/%t] " cmake --build "$build" -j "$jobs" "$@" 2>&1 | tee -a "$log" |
        awk -v title="$title" 'match($0, /^\[[0-9]+\/[0-9]+\]/) {
                split(substr($0, 2, RLENGTH - 2), n, "/")
                if (n[2] > 0) { printf "\r== %s: %3d %%", title, int(100 * n[1] / n[2]); fflush() }
            }'
    status=${PIPESTATUS[0]}
    set -e
    printf '\r\033[K== %s\n' "$title"
    if [[ $status -ne 0 ]]; then
        tail -n 60 "$log"
        echo "== failed: $title (whole log: $here/$log)"
        exit 1
    fi
}

echo "== checking the Debian packages the build needs"
bash tools/install-deps.sh
step "configuring ($build)" cmake --preset release -B "$build"
build_step "building the plug-in and installing it into ~/.vst3" --target YsmerKestraneInstallVst3
build_step "writing the factory presets and installing them into ~/.vst3/presets" --target YsmerKestraneInstallVst3Presets
build_step "building the LV2 plug-in and installing it into ~/.lv2" --target YsmerKestraneInstallLv2
build_step "building the CLAP plug-in and installing it into ~/.clap" --target YsmerKestraneInstallClap
build_step "building the application and installing it into ~/.local/bin" --target YsmerKestraneInstallStandalone
build_step "building the render tool" --target kestrane-render
step "building the editor picture tool" cmake --build "$build" -j "$jobs" --target kestrane-snapshot

echo "== rendering the demo through $bundle"
"$build/tools/kestrane-render" --plugin "$bundle" --demo "$demo"

# The editor as a host shows it, each picture on a virtual X server of its own (never the
# caller's display).
editor_pictures() {
    local tool=("$build/tools/snapshot/kestrane-snapshot" --plugin "$bundle")
    local server=(xvfb-run -a -s "-screen 0 1920x1200x24 -noreset")
    "${server[@]}" "${tool[@]}" -o docs/editor.png &&
        "${server[@]}" "${tool[@]}" --size 1060x520 --hover Mix -o docs/editor-hint-2x.png &&
        "${server[@]}" "${tool[@]}" --scale 2 --hover Sync -o docs/editor-scale-2x.png
}
step "pictures of the editor through $bundle into docs/" editor_pictures

echo
echo "Installed plug-in: $bundle"
echo "Factory presets:   $HOME/.vst3/presets/Ysmer DSP, LLC/YsmerKestrane (and in the LV2 bundle)"
echo "LV2 plug-in:       $HOME/.lv2/YsmerKestrane.lv2"
echo "CLAP plug-in:      $HOME/.clap/YsmerKestrane.clap"
echo "Application:       $HOME/.local/bin/YsmerKestrane (desktop entry in ~/.local/share/applications)"
echo "Render tool:       $here/$build/tools/kestrane-render --help"
echo "Editor pictures:   $here/docs/editor.png $here/docs/editor-hint-2x.png $here/docs/editor-scale-2x.png ($here/$build/tools/snapshot/kestrane-snapshot --help)"
