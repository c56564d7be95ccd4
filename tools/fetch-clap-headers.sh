#!/usr/bin/env bash
# The CLAP headers (MIT licence), which Debian ships only inside the source package of its
# qtractor (under src/clap/include): fetched once with apt-get source into build/clap-sdk and
# left there as build/clap-sdk/include, which CMake takes (the CLAP plug-in and its test host).
# Nothing of them is kept in the repository. CMake runs this at configure time when the headers
# are missing; it may be run by hand too. Safe to run again, and from two configures at once.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sdk="$here/build/clap-sdk"
include="$sdk/include"

mkdir -p "$sdk"
exec 9> "$sdk/.lock"
flock 9

[ -f "$include/clap/clap.h" ] && exit 0

log="$sdk/fetch.log"
: > "$log"
source "$here/tools/debian-source.sh"
debian_source_setup "$sdk/apt"
step "fetching the source package lists" debian_source_update
rm -rf "$sdk/src"
mkdir -p "$sdk/src"
cd "$sdk/src"
step "fetching the sources of qtractor (for its CLAP headers)" debian_source_fetch qtractor
found="$(find "$sdk/src" -maxdepth 6 -path '*/src/clap/include/clap/clap.h' | head -n 1)"
if [ -z "$found" ]; then
    echo "   qtractor's sources hold no src/clap/include/clap/clap.h (whole log: $log)"
    exit 1
fi
rm -rf "$include.new"
cp -r "$(dirname "$(dirname "$found")")" "$include.new"
cp "$(dirname "$(dirname "$(dirname "$found")")")/LICENSE" "$sdk/LICENSE"
mv "$include.new" "$include"
echo "   the CLAP headers are in $include"
