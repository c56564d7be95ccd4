#!/usr/bin/env bash
# What the Windows build ships, checked without running it: the zip's contents exactly, its
# factory presets the native build's files byte for byte, and of every program and module that
# each imports Windows' own DLLs only (the compiler's runtime linked in, nothing from MinGW
# beside them; a Windows DLL being one Wine's Windows has) and carries its version resource
# (company, product, version).
#   artefacts-test.sh ZIP VERSION WINE_RUN OBJDUMP PRESETS PROGRAM...
set -euo pipefail
zip="$1" version="$2" wine_run="$3" objdump="$4" presets="$5"
shift 5
fail() { echo "FAILED: $*" >&2; exit 1; }

expected="COPYRIGHT.txt
LICENSE.txt
README.txt
VST3 Presets/
VST3 Presets/Ysmer DSP, LLC/
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Barber Pole.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Dark Cave.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Dub Drift.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Laser Zap.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Metallic Ring.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Pure Shift.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Quarter Climb.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Rising Wash.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Shifted Slapback.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Shimmer Steps.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Slow Spiral Down.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Slow Spiral Up.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Stereo Thickener.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Sub Drop.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Telephone Echo.vstpreset
VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/Triplet Bounce.vstpreset
YsmerKestrane.clap
YsmerKestrane.exe
YsmerKestrane.vst3/
YsmerKestrane.vst3/Contents/
YsmerKestrane.vst3/Contents/Resources/
YsmerKestrane.vst3/Contents/Resources/LeagueSpartan-LICENSE
YsmerKestrane.vst3/Contents/x86_64-win/
YsmerKestrane.vst3/Contents/x86_64-win/YsmerKestrane.vst3
licenses/
licenses/LeagueSpartan-OFL.txt
licenses/clap.txt
licenses/gcc-runtime.txt
licenses/libjpeg-turbo.txt
licenses/libpng.txt
licenses/mingw-w64-runtime.txt
licenses/zlib.txt"
listed="$(unzip -Z1 "$zip" | LC_ALL=C sort)"
[ "$listed" = "$expected" ] || { diff <(echo "$expected") <(echo "$listed") >&2 || true; fail "the zip's contents"; }
echo "the zip holds exactly the $(wc -l <<< "$expected") expected entries"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" "VST3 Presets/*" -d "$unpacked"
for preset in "$presets"/*.vstpreset; do
    cmp -s "$preset" "$unpacked/VST3 Presets/Ysmer DSP, LLC/YsmerKestrane/$(basename "$preset")" \
        || fail "the zip's $(basename "$preset") is not the native build's"
done
echo "its $(ls "$presets"/*.vstpreset | wc -l) factory presets are the native build's files"

# The system folder of the tests' Wine prefix: what Windows itself provides.
"$wine_run" cmd /c exit 0
system32="${YSMER_WINEPREFIX:-$(cd "$(dirname "$0")/../.." && pwd)/build/windows-wine}/drive_c/windows/system32"
[ -d "$system32" ] || fail "no Windows system folder at $system32"

for program in "$@"; do
    name="$(basename "$program")"
    imports="$("$objdump" -p "$program" | awk '/DLL Name:/ { print $3 }')"
    [ -n "$imports" ] || fail "$name imports nothing?"
    while read -r dll; do
        case "${dll,,}" in
        libstdc++*|libgcc*|libwinpthread*|zlib1.dll|libpng*|libjpeg*) fail "$name needs MinGW's $dll" ;;
        esac
        [ -n "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ] || fail "$name imports $dll, which Windows does not have"
    done <<< "$imports"
    # The version resource's strings, UTF-16 as Windows keeps them.
    strings -el "$program" > "$program.strings"
    for text in "CompanyName" "Ysmer DSP, LLC" "ProductName" "YsmerKestrane" "FileVersion" "ProductVersion" \
        "$version" "LegalCopyright" "Copyright (C) 2026 Ysmer DSP, LLC"; do
        grep -qxF "$text" "$program.strings" || fail "$name's version resource lacks \"$text\""
    done
    rm -f "$program.strings"
    echo "$name: imports only Windows' own $(wc -l <<< "$imports") DLLs, version resource $version by Ysmer DSP, LLC"
done
