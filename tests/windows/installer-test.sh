#!/usr/bin/env bash
# The Windows installer in a fresh Wine prefix of its own: a silent install puts the bundle
# where Windows hosts look, the application under Program Files with its Start-menu entry, the
# factory presets in the all-users VST3 preset folder, the CLAP where Windows CLAP hosts look and
# the Apps & Features entry; the Windows host tests then load the installed bundle from Common
# Files, and the CLAP host tests the installed CLAP; the silent uninstaller leaves nothing
# behind (files, Start-menu entry, registry key).
#   installer-test.sh SETUP_EXE WINDOWS_HOST_TESTS WINE_RUN CLAP_TESTS
set -euo pipefail
setup="$1" host_tests="$2" wine_run="$3" clap_tests="$4"

prefix="$(mktemp -d)"
trap '"$wineserver" -k 2> /dev/null || true; rm -rf "$prefix"' EXIT
export YSMER_WINEPREFIX="$prefix/wine" WINEPREFIX="$prefix/wine"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
fail() { echo "FAILED: $*" >&2; exit 1; }

drive="$WINEPREFIX/drive_c"
# Wine's own bookkeeping, which changes whatever runs; everything else must come back as it was.
listing() {
    (cd "$drive" && find . -path ./windows -prune -o -path './users/*/AppData/Local/Temp' -prune \
        -o -path './users/*/Temp' -prune -o -path ./ProgramData/Microsoft/Windows/Caches -prune -o -print | sort)
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\YsmerKestrane'
query() { "$wine_run" reg query "$uninstall_key" /reg:64 2> /dev/null | tr -d '\r'; }

"$wine_run" cmd /c exit 0 # makes the prefix
"$wineserver" -w
before="$(listing)"

# The installer returns at once under /S and leaves its work to itself: wait for the prefix's
# processes to end.
"$wine_run" "$setup" /S
"$wineserver" -w

vst3="$drive/Program Files/Common Files/VST3/YsmerKestrane.vst3"
app="$drive/Program Files/Ysmer DSP, LLC/YsmerKestrane"
for f in "$vst3/Contents/x86_64-win/YsmerKestrane.vst3" "$vst3/Contents/Resources/LeagueSpartan-LICENSE" \
    "$app/YsmerKestrane.exe" "$app/Uninstall.exe" "$app/LICENSE.txt" "$app/README.txt" \
    "$drive/Program Files/Common Files/CLAP/YsmerKestrane.clap" \
    "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/YsmerKestrane.lnk"; do
    [ -f "$f" ] || fail "not installed: ${f#"$drive"/}"
done
presets="$drive/ProgramData/VST3 Presets/Ysmer DSP, LLC/YsmerKestrane"
preset_count="$(find "$presets" -name '*.vstpreset' 2> /dev/null | wc -l)"
[ "$preset_count" -ge 10 ] || fail "the factory presets are not where Windows hosts look: $preset_count in ${presets#"$drive"/}"
[ -f "$presets/Dub Drift.vstpreset" ] || fail "no Dub Drift.vstpreset among the factory presets"
key="$(query)" || fail "no Apps & Features entry"
for value in 'DisplayName +REG_SZ +YsmerKestrane$' 'Publisher +REG_SZ +Ysmer DSP, LLC$' \
    'DisplayVersion +REG_SZ +[0-9]+\.[0-9]+\.[0-9]+$' 'EstimatedSize +REG_DWORD +0x[0-9a-f]+$' \
    'UninstallString +REG_SZ +"C:\\Program Files\\Ysmer DSP, LLC\\YsmerKestrane\\Uninstall.exe"$' \
    'QuietUninstallString +REG_SZ +.*Uninstall.exe" /S$'; do
    grep -Eq "^ +$value" <<< "$key" || fail "Apps & Features entry lacks /$value/: $key"
done
size_kb=$(( $(grep -Eo 'EstimatedSize +REG_DWORD +0x[0-9a-f]+' <<< "$key" | grep -Eo '0x[0-9a-f]+$') ))
(( size_kb > 5000 && size_kb < 100000 )) || fail "EstimatedSize of $size_kb kB"
echo "installed; Apps & Features: $(grep -E 'DisplayName|Publisher|DisplayVersion' <<< "$key" | awk '{ $2 = ""; print }' | paste -sd ';')"

# The installed bundle, through the Windows host tests.
YSMER_TEST_BUNDLE='C:\Program Files\Common Files\VST3\YsmerKestrane.vst3' \
    "$wine_run" "$host_tests" --gtest_filter='HostedIdentity.*:HostedFactory.*:HostedShift*:Rates/HostedShift.*'
YSMER_TEST_CLAP='C:\Program Files\Common Files\CLAP\YsmerKestrane.clap' \
    "$wine_run" "$clap_tests" --gtest_filter='ClapDescriptor.*:ClapPorts.*:ClapParams.*:Rates/ClapShift.*'

"$wine_run" "C:\\Program Files\\Ysmer DSP, LLC\\YsmerKestrane\\Uninstall.exe" /S
"$wineserver" -w
! query > /dev/null || fail "the Apps & Features entry is still there"
after="$(listing)"
if [ "$before" != "$after" ]; then
    diff <(echo "$before") <(echo "$after") >&2 || true
    fail "the uninstaller left files behind or removed others"
fi
echo "uninstalled: nothing left behind"
