#!/usr/bin/env bash
# Installs, from Debian's archive, whatever the build and the tests need and the
# machine lacks. Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source juce-modules-source-data juce-tools
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libflac-dev libvorbis-dev libogg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    fonts-dejavu-core  # the labels of the render tool's spectrogram pictures
    fonts-league-spartan  # the embedded typeface's source font: regeneration and its test
    xvfb xauth
    x11-utils  # the standalone test: xwininfo and xprop find its window
    x11-apps  # the standalone test: xwd reads its window's picture
    libxtst-dev  # kestrane-snapshot and the editor tests: real pointer events
    libxcomposite-dev  # kestrane-snapshot: reading back windows larger than the screen
    lilv-utils  # the LV2 tests: lv2ls, lv2info
    liblilv-dev  # the LV2 tests' host and the framework's LV2 host in the hosting build
    lv2-dev  # the LV2 tests' host: the atom, state and options headers
    jalv  # the LV2 tests: Debian's JACK host for LV2, console and generic controls
    lv2file  # the LV2 tests: Debian's file host for LV2, which has only control ports
    audacity  # the LV2 tests: Debian's audio editor, which hosts LV2 only, scripted through its pipe
    ardour  # the LV2 tests: Debian's DAW, headless through its Lua interpreter (ardour7-lua)
    gstreamer1.0-tools gstreamer1.0-plugins-bad  # the LV2 tests: gst-launch-1.0 with GStreamer's lv2 element
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good  # the same: its WAV reader and writer, audioconvert
    ecasound  # the LV2 tests: Debian's command-line multitrack host, LV2 ports set by position
    jackd2  # the standalone test: a JACK server on the dummy backend, its example clients
    libjack-jackd2-dev  # the standalone application's JACK support
    clang libclang-rt-14-dev
    valgrind
    libxsimd-dev  # the engine's vector tanh (header only)
    dpkg-dev lintian  # tools/build-package.sh: the Debian package, and its check
    librsvg2-bin  # the application icon's PNG sizes, drawn from its SVG
    desktop-file-utils appstream  # the package tests: desktop entry and metainfo validators
    python3-debian  # the package tests: the copyright file read as Debian's machine-readable format
    man-db groff-base  # the package tests: the manual pages read with man -l and groff -ww
    libsndfile1-dev  # kestrane-render: MP3, Opus, FLAC, Ogg, W64, RF64, CAF input
    libmpg123-dev  # kestrane-render: keeps the MP3 decoder libsndfile uses from printing its own remarks
    lame opus-tools  # the render tool's tests: MP3 and Opus inputs made by Debian's encoders
    sox sndfile-programs  # the render tool's and package tests: WAV files read by soxi and sndfile-info, tones measured
    ladspa-sdk swh-plugins  # bench/render-vs-ladspa.sh: applyplugin and the Bode shifter
    # The Windows build (tools/build-windows.sh, the windows preset) and its tests:
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64  # the cross compiler (POSIX threads) and windres
    libz-mingw-w64-dev  # zlib for Windows, which the framework's picture loaders take
    nsis  # the Windows installer (makensis)
    wine wine64  # the Windows tests: the host tests, engine tests and installer run under Wine
    unzip  # the Windows tests: the zip's contents listed
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
else
    as_root=(sudo)
fi

# The package manager's own output goes to a log; the terminal gets one line per step. Only the
# missing packages are installed (and what they need); nothing already there is upgraded.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
log="${YSMER_DEPS_LOG:-$here/build/install-deps.log}"
mkdir -p "$(dirname "$log")"
: > "$log"

apt_step() {
    local title="$1"
    shift
    echo "   $title"
    if ! "$@" >> "$log" 2>&1; then
        tail -n 30 "$log"
        echo "   failed: $title (whole log: $log)"
        exit 1
    fi
}

echo "Installing from Debian: ${missing[*]} (log: $log)"
# Another package manager at work (a second build script, the system's own updates) holds the
# lock for a while: wait for it rather than fail.
wait_lock=(-o DPkg::Lock::Timeout=900)
apt_step "updating the package lists" "${as_root[@]}" apt-get "${wait_lock[@]}" update -q
apt_step "installing ${#missing[@]} packages" env DEBIAN_FRONTEND=noninteractive "${as_root[@]}" \
    apt-get "${wait_lock[@]}" install -y -q --no-install-recommends --no-upgrade "${missing[@]}"
