#!/usr/bin/env bash
# Makes the Debian package from a build tree that has built the package's targets: stages the
# installation with the project's install rules, strips the binaries, lets dpkg-shlibdeps
# compute the library dependencies and writes ysmer-kestrane_<version>_<arch>.deb. What dh
# would do for a debian/ folder, done by hand on the CMake installation.
#
#   make-deb.sh BUILD_DIR OUTPUT_DIR
set -euo pipefail

build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
package=ysmer-kestrane

work="$out/work"
rm -rf "$work"
mkdir -p "$work/debian"
cp "$here/control" "$work/debian/control"
cp "$here/changelog" "$work/debian/changelog"
root="$work/debian/$package"

# The changelog's version must be the project's, or the package would name another release.
cd "$work"
version="$(dpkg-parsechangelog -SVersion)"
project_version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
if [ "${version%-*}" != "$project_version" ]; then
    echo "packaging/changelog is at $version, the project at $project_version: add a changelog entry" >&2
    exit 1
fi
# File times in the package from the changelog, not from the build.
SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -STimestamp)"
export SOURCE_DATE_EPOCH

# The compressed manual pages, changelog and icons are build outputs: bring them up to date.
cmake --build "$build" --target YsmerKestranePackageFiles > "$work/files.log"
DESTDIR="$root" cmake --install "$build" --prefix /usr --component "$package" > "$work/install.log"

# Debian's permissions: folders and files 0755 / 0644, programs executable, modules not.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root"/usr/bin/*

# The binaries stripped as dh_strip strips them (the build keeps its symbols for debugging).
elf_files=()
while IFS= read -r -d '' file; do
    if [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ]; then
        elf_files+=("$file")
        case "$file" in
            *.so | *.clap) strip --remove-section=.comment --remove-section=.note --strip-unneeded "$file" ;;
            *) strip --remove-section=.comment --remove-section=.note "$file" ;;
        esac
    fi
done < <(find "$root" -type f -print0)

# dpkg-shlibdeps knows the package's root by its DEBIAN folder.
mkdir -p "$root/DEBIAN"
substvars="debian/$package.substvars"
printf 'misc:Depends=\n' > "$substvars"
dpkg-shlibdeps -T"$substvars" "${elf_files[@]#"$work"/}"
dpkg-gencontrol -p"$package" -T"$substvars" -P"$root"
(cd "$root" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 md5sum) \
    > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"

rm -f "$out/${package}_"*.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$out" > /dev/null
ls "$out/${package}_${version}_"*.deb
