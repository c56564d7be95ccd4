#!/usr/bin/env bash
# The Windows x86-64 release: cross-built here with Debian's MinGW-w64 GCC, from a fresh Debian
# bookworm machine. Installs what is missing (tools/install-deps.sh), builds libpng and
# libjpeg-turbo for Windows from Debian's sources once (tools/windows/build-deps.sh), then the
# windows preset, which writes
#   build/windows/YsmerKestrane-<version>-windows-x64.zip
#   build/windows/YsmerKestrane-<version>-setup-x64.exe
# Its tests: ctest --preset windows (under a virtual X server; tools/run-tests.sh runs them).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash tools/install-deps.sh
source tools/build-jobs.sh
jobs="${YSMER_JOBS:-$(ysmer_build_jobs)}"

mkdir -p build
# The factory presets the installer installs are written by the native build, which runs the
# plug-in to make them (they are the same files on every platform).
echo "=== the factory presets: native build"
cmake --preset release > build/release-configure.log 2>&1 || { cat build/release-configure.log; exit 1; }
if ! cmake --build --preset release --target YsmerKestranePresets -j "$jobs" > build/release-presets-build.log 2>&1; then
    tail -n 80 build/release-presets-build.log
    echo "=== the factory presets: build failed (whole log: build/release-presets-build.log)"
    exit 1
fi
bash tools/windows/build-deps.sh
echo "=== windows: configure and build"
cmake --preset windows > build/windows-configure.log 2>&1 || { cat build/windows-configure.log; exit 1; }
if ! cmake --build --preset windows -j "$jobs" > build/windows-build.log 2>&1; then
    tail -n 80 build/windows-build.log
    echo "=== windows: build failed (whole log: build/windows-build.log)"
    exit 1
fi
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)"
for artefact in "YsmerKestrane-$version-windows-x64.zip" "YsmerKestrane-$version-setup-x64.exe"; do
    [ -f "build/windows/$artefact" ] || { echo "missing: build/windows/$artefact"; exit 1; }
    echo "   build/windows/$artefact ($(du -h "build/windows/$artefact" | cut -f1))"
done
