#!/usr/bin/env bash
# The Debian package, from a fresh machine: installs what is missing, builds the release
# configuration's plug-in, application and tools, and writes
# build/package/ysmer-kestrane_<version>_<arch>.deb, checked with lintian.
# Install it with: apt install ./build/package/ysmer-kestrane_*.deb (as root; as a user, through sudo)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash tools/install-deps.sh

source tools/build-jobs.sh
jobs="${YSMER_JOBS:-$(ysmer_build_jobs)}"
mkdir -p build
echo "=== release: configure and build the package's parts"
cmake --preset release > build/release-configure.log 2>&1 || { cat build/release-configure.log; exit 1; }
log=build/package-build.log
if ! cmake --build --preset release -j "$jobs" --target YsmerKestrane_VST3 YsmerKestrane_LV2 \
    YsmerKestrane_Standalone kestrane-render kestrane-snapshot YsmerKestranePackageFiles > "$log" 2>&1; then
    tail -n 80 "$log"
    echo "=== build failed (whole log: $log)"
    exit 1
fi

echo "=== package"
deb="$(bash packaging/make-deb.sh build/release build/package)"
echo "=== lintian"
lintian --fail-on error,warning --info "$deb"
echo "$deb"
