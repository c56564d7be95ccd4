#!/usr/bin/env bash
# The installation the package is made of, staged with the project's install rules into a
# folder of its own: every path the package promises, the manual pages read by man and by
# groff with all warnings, the desktop entry and the metainfo through their validators, and
# the icon's PNG sizes.
#
#   staging-test.sh BUILD_DIR STAGING_DIR
set -euo pipefail

build="$1"
root="$2"
rm -rf "$root"
DESTDIR="$root" cmake --install "$build" --prefix /usr --component ysmer-kestrane > /dev/null
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

app=com.ysmer-dsp.YsmerKestrane
expected=(
    usr/lib/vst3/YsmerKestrane.vst3/Contents/x86_64-linux/YsmerKestrane.so
    usr/lib/vst3/YsmerKestrane.vst3/Contents/Resources/LeagueSpartan-LICENSE
    usr/lib/lv2/YsmerKestrane.lv2/manifest.ttl
    usr/lib/lv2/YsmerKestrane.lv2/dsp.ttl
    usr/lib/lv2/YsmerKestrane.lv2/ui.ttl
    usr/lib/lv2/YsmerKestrane.lv2/presets.ttl
    usr/lib/lv2/YsmerKestrane.lv2/libYsmerKestrane.so
    usr/lib/lv2/YsmerKestrane.lv2/LeagueSpartan-LICENSE
    usr/lib/clap/YsmerKestrane.clap
    usr/bin/YsmerKestrane
    usr/bin/kestrane-render
    usr/bin/kestrane-snapshot
    usr/share/applications/$app.desktop
    usr/share/metainfo/$app.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/$app.svg
    usr/share/man/man1/YsmerKestrane.1.gz
    usr/share/man/man1/kestrane-render.1.gz
    usr/share/man/man1/kestrane-snapshot.1.gz
    usr/share/doc/ysmer-kestrane/copyright
    usr/share/doc/ysmer-kestrane/changelog.Debian.gz
    usr/share/lintian/overrides/ysmer-kestrane
)
# One VST3 preset file per factory preset, named after it, where VST3 hosts look.
preset_names="$("$build/tools/kestrane-render" --list-presets | sed 's/  .*//')"
[ "$(wc -l <<< "$preset_names")" -ge 10 ] || fail "kestrane-render --list-presets lists too few presets: $preset_names"
while IFS= read -r name; do
    expected+=("usr/share/vst3/presets/Ysmer DSP, LLC/YsmerKestrane/$name.vstpreset")
done <<< "$preset_names"
# The VST3 module's folder is named after the machine (x86_64-linux, aarch64-linux).
machine="$(uname -m)"
for path in "${expected[@]}"; do
    path="${path/x86_64-linux/$machine-linux}"
    [ -f "$root/$path" ] || fail "no $path in the staging tree"
done
for program in YsmerKestrane kestrane-render kestrane-snapshot; do
    [ -x "$root/usr/bin/$program" ] || fail "/usr/bin/$program is not executable"
done

# Nothing else but what is listed, the PNG icons and the VST3 bundle's own metadata.
unexpected="$(cd "$root" && find . -type f -printf '%P\n' | grep -vxF -f <(printf '%s\n' "${expected[@]/x86_64-linux/$machine-linux}") |
    grep -vE "^usr/share/icons/hicolor/[0-9]+x[0-9]+/apps/$app\.png\$|^usr/lib/vst3/YsmerKestrane\.vst3/" || true)"
[ -z "$unexpected" ] || fail "files the package does not promise: $unexpected"

for size in 16 24 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app.png"
    if [ ! -f "$png" ]; then
        fail "no ${size}x${size} icon (rsvg-convert from librsvg2-bin missing at configure time?)"
        continue
    fi
    # The PNG header: width and height as big-endian words at bytes 16 and 20.
    read -r width height <<< "$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')"
    [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done

for page in "$root"/usr/share/man/man1/*.1.gz; do
    name="$(basename "$page")"
    text="$(MANWIDTH=80 man -l "$page" 2>&1)" || fail "man -l $name: $text"
    warnings="$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -ww -Tutf8 -z 2>&1)"
    [ -z "$warnings" ] || fail "groff -ww on $name: $warnings"
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
        grep -q "^$section" <<< "$text" || fail "$name has no $section section"
    done
done

desktop="$root/usr/share/applications/$app.desktop"
result="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $result"
[ -z "$result" ] || fail "desktop-file-validate: $result"
grep -qx "Exec=YsmerKestrane" "$desktop" || fail "the desktop entry does not start /usr/bin's YsmerKestrane"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon '$icon' is not installed"

result="$(appstreamcli validate --no-net "$root/usr/share/metainfo/$app.metainfo.xml" 2>&1)" ||
    fail "appstreamcli validate: $result"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$root/usr/share/metainfo/$app.metainfo.xml" ||
    fail "the metainfo does not launch the installed desktop entry"

# The release named by the manual pages and the metainfo is the project's: a version change
# that forgets one of them fails here (the changelog's is checked when the package is made).
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    zcat "$page" | grep -q "^\.TH .* \"YsmerKestrane $version\"" || fail "$(basename "$page") is not for version $version"
done
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$app.metainfo.xml" ||
    fail "the metainfo's newest release is not $version"

# The copyright file in Debian's machine-readable format (python3-debian's strict reader),
# naming the licences of all it ships: ours, the typeface's, the framework's; each licence
# named by a Files paragraph with its text, given there or in a paragraph of its own.
copyright="$root/usr/share/doc/ysmer-kestrane/copyright"
result="$(/usr/bin/python3 - "$copyright" <<'PYTHON' 2>&1
import sys
import debian.copyright as dep5

with open(sys.argv[1]) as f:
    c = dep5.Copyright(f, strict=True)
texts = {p.license.synopsis for p in c.all_license_paragraphs()}
named = set()
for p in c.all_files_paragraphs():
    named.add(p.license.synopsis)
    if not p.license.text and p.license.synopsis not in texts:
        print(f"{p.license.synopsis} (for {' '.join(p.files)}) has no text")
for wanted in ("GPL-3", "OFL-1.1", "ISC", "BSD-3-clause"):
    if wanted not in named:
        print(f"no Files paragraph under {wanted}")
PYTHON
)" || fail "the copyright file does not parse: $result"
[ -z "$result" ] || fail "copyright file: $result"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "staging tree: ${#expected[@]} paths, 7 icons, 3 manual pages, desktop entry and metainfo valid"
