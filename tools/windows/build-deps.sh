#!/usr/bin/env bash
# libpng and libjpeg-turbo for the Windows cross build (and Google Benchmark for its engine
# benchmark). The framework as Debian ships it takes
# zlib, libpng and libjpeg from the system; Debian packages zlib for MinGW-w64
# (libz-mingw-w64-dev) but not the other two, so they are built here, statically, from Debian's
# own source packages with the cross compiler, once, into build/windows-deps/prefix.
#
# The sources come through apt with a sources list of our own (the machine's Debian sources
# with the source type), package lists and caches under build/: the system's apt
# configuration and state are left as they are.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
deps="$here/build/windows-deps"
prefix="$deps/prefix"
stamp="$prefix/.built-v3"
jobs="${YSMER_JOBS:-3}"
toolchain="$here/cmake/WindowsMinGW.toolchain.cmake"

[ -f "$stamp" ] && exit 0

mkdir -p "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial" "$deps/src"
log="$deps/build.log"
: > "$log"
source "$here/tools/debian-source.sh"
debian_source_setup "$deps/apt"

step "fetching the source package lists" debian_source_update
cd "$deps/src"
rm -rf libpng1.6-* libjpeg-turbo-* benchmark-* ./*.dsc ./*.tar.* ./*.diff.gz
step "fetching the sources of libpng1.6" debian_source_fetch libpng1.6
step "fetching the sources of libjpeg-turbo" debian_source_fetch libjpeg-turbo
step "fetching the sources of benchmark" debian_source_fetch benchmark
png_src="$(find "$deps/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)"
jpeg_src="$(find "$deps/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)"
bench_src="$(find "$deps/src" -maxdepth 1 -type d -name 'benchmark-*' | head -n 1)"

common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_COMPILER_LAUNCHER=ccache)

rm -rf "$deps/build-png" "$deps/build-jpeg" "$deps/build-benchmark"
step "configuring libpng for Windows" cmake -S "$png_src" -B "$deps/build-png" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
step "building libpng for Windows" cmake --build "$deps/build-png" -j "$jobs"
step "installing libpng for Windows" cmake --install "$deps/build-png"

# No SIMD: its assembly needs NASM, and the framework only ever decodes small pictures.
step "configuring libjpeg-turbo for Windows" cmake -S "$jpeg_src" -B "$deps/build-jpeg" "${common[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
step "building libjpeg-turbo for Windows" cmake --build "$deps/build-jpeg" -j "$jobs"
step "installing libjpeg-turbo for Windows" cmake --install "$deps/build-jpeg"

# Google Benchmark, for the engine benchmark under Wine beside the native one (Debian has no
# MinGW build of it).
step "configuring benchmark for Windows" cmake -S "$bench_src" -B "$deps/build-benchmark" "${common[@]}" \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF -DBENCHMARK_INSTALL_DOCS=OFF -DBUILD_SHARED_LIBS=OFF \
    -DGIT_VERSION=0.0.0 # Debian's sources take the version from the project, not from git
step "building benchmark for Windows" cmake --build "$deps/build-benchmark" -j "$jobs"
step "installing benchmark for Windows" cmake --install "$deps/build-benchmark"

# Two mends for the framework's loader, made in our build of the library, not in the framework:
# - The framework includes jpeglib.h inside a namespace of its own, after <windows.h>. The
#   configuration header then leaves out its `boolean` (it expects the one of <rpcndr.h>, which
#   lies outside that namespace), so the library's declarations inside the namespace would have
#   no such type. The guard goes; the typedef is the same type as <rpcndr.h>'s.
# - The loader asks for the library's internals (JPEG_INTERNALS), so jpeglib.h includes
#   jpegint.h, which the library does not install.
sed -i -E '/#ifndef __RPCNDR_H__/,/#endif/{/#ifndef __RPCNDR_H__/d;/^#endif/d}' "$prefix/include/jconfig.h"
cp "$jpeg_src/jpegint.h" "$prefix/include/"
# Their licences travel with every program they are linked into.
mkdir -p "$prefix/share/licenses"
cp "$png_src/LICENSE" "$prefix/share/licenses/libpng.txt"
cat "$jpeg_src/LICENSE.md" "$jpeg_src/README.ijg" > "$prefix/share/licenses/libjpeg-turbo.txt"
touch "$stamp"
echo "   libpng and libjpeg-turbo for Windows are in $prefix"
