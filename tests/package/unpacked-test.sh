#!/usr/bin/env bash
# The package unpacked with dpkg-deb into a temporary root (never installed): a 1 kHz tone
# rendered through the unpacked kestrane-render and VST3 with a 100 Hz shift, fully wet and
# without feedback, comes out at 1100 Hz on the left and 900 Hz on the right (the lower
# sideband); lv2ls lists the unpacked LV2; the CLAP host of the suite loads the unpacked (stripped)
# CLAP and hears the same shift; the unpacked tool picks the bundle in the
# user's ~/.vst3 when there is one and never the build tree's; and the package's own listing
# (dpkg-deb -c) gives the programs and the plug-in modules their modes and owner.
#
#   unpacked-test.sh DEB_DIR CLAP_TESTS
set -euo pipefail

deb="$(ls "$1"/ysmer-kestrane_*.deb)"
clap_tests="$2"
# Outside the build tree, as an installed tool is: a tool within its build tree may use that
# tree's bundle.
work="$(mktemp -d "${TMPDIR:-/tmp}/ysmer-unpacked.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root" "$work/home" "$work/cache"
dpkg-deb -x "$deb" "$work/root"
root="$work/root"
render="$root/usr/bin/kestrane-render"
vst3="$root/usr/lib/vst3/YsmerKestrane.vst3"
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

export HOME="$work/home" XDG_CACHE_HOME="$work/cache"

# What dpkg installs, as the package itself says: programs executable by all and written by
# root only, plug-in modules (loaded, never run) readable by all, everything root's.
listing="$(dpkg-deb -c "$deb")"
machine="$(uname -m)"
modes=(
    "-rwxr-xr-x|./usr/bin/YsmerKestrane" "-rwxr-xr-x|./usr/bin/kestrane-render" "-rwxr-xr-x|./usr/bin/kestrane-snapshot"
    "-rw-r--r--|./usr/lib/vst3/YsmerKestrane.vst3/Contents/$machine-linux/YsmerKestrane.so"
    "-rw-r--r--|./usr/lib/lv2/YsmerKestrane.lv2/libYsmerKestrane.so"
    "-rw-r--r--|./usr/lib/clap/YsmerKestrane.clap"
)
for entry in "${modes[@]}"; do
    IFS='|' read -r mode path <<< "$entry"
    listed="$(awk -v path="$path" '$6 == path { print $1, $2 }' <<< "$listing")"
    [ "$listed" = "$mode root/root" ] || fail "the package lists $path as \"${listed:-nothing}\", not \"$mode root/root\""
done

sox -n -r 48000 -b 24 -c 1 "$work/tone.wav" synth 2 sine 1000 gain -6
"$render" --plugin "$vst3" "$work/tone.wav" "$work/out.wav" \
    --set shift=100Hz --set wetDry=100% --set feedback=0% --set stereo=stereo

# The level in dB of a channel within a narrow band around a frequency: sox's sinc band-pass
# (long enough for 50 Hz wide bands), measured after its first 0.2 s have settled.
band_db() {
    local channel="$1" low="$2" high="$3"
    sox "$work/out.wav" -n remix "$channel" sinc -n 32767 "$low-$high" trim 0.2 1.6 stats 2>&1 |
        awk '/^RMS lev dB/ { print $4 }'
}

# channel | band that must carry the tone | bands that must not (the input, the other sideband)
checks=(
    "1|1075-1125|975-1025 875-925"
    "2|875-925|975-1025 1075-1125"
)
for row in "${checks[@]}"; do
    IFS='|' read -r channel wanted others <<< "$row"
    level="$(band_db "$channel" ${wanted/-/ })"
    # -6 dBFS in, fully wet: the shifted tone comes out at about -9 dB RMS (-6 dB peak).
    awk -v l="$level" 'BEGIN { exit !(l > -15 && l < -6) }' ||
        fail "channel $channel: $level dB RMS in $wanted Hz, expected about -9"
    for band in $others; do
        other="$(band_db "$channel" ${band/-/ })"
        awk -v l="$level" -v o="$other" 'BEGIN { exit !(l - o > 40) }' ||
            fail "channel $channel: $other dB in $band Hz, not 40 dB below the tone's $level dB"
    done
    echo "channel $channel: $level dB RMS in $wanted Hz"
done

# Without --plugin: the user's bundle when there is one ...
mkdir -p "$HOME/.vst3"
ln -s "$vst3" "$HOME/.vst3/YsmerKestrane.vst3"
summary="$("$render" "$work/tone.wav" "$work/out2.wav" --set shift=100Hz 2>&1)" || fail "render with ~/.vst3: $summary"
grep -qF "$HOME/.vst3/YsmerKestrane.vst3" <<< "$summary" || fail "the unpacked tool did not render with ~/.vst3's bundle: $summary"
# ... else the system-wide one; the build tree's bundle never counts for a tool outside it.
rm "$HOME/.vst3/YsmerKestrane.vst3"
if [ -e /usr/lib/vst3/YsmerKestrane.vst3 ]; then
    expected=/usr/lib/vst3/YsmerKestrane.vst3
else
    expected="$HOME/.vst3/YsmerKestrane.vst3"
fi
summary="$("$render" "$work/tone.wav" "$work/out3.wav" 2>&1)" || true
grep -qF "$expected" <<< "$summary" || fail "without ~/.vst3 the unpacked tool did not look for $expected: $summary"

YSMER_TEST_CLAP="$root/usr/lib/clap/YsmerKestrane.clap" "$clap_tests" \
    --gtest_filter='ClapDescriptor.*:ClapParams.*:Rates/ClapShift.*' > "$work/clap.log" 2>&1 ||
    { cat "$work/clap.log"; fail "the CLAP host's tests failed on the unpacked /usr/lib/clap/YsmerKestrane.clap"; }

uri="https://ysmer-dsp.example/plugins/YsmerKestrane"
listed="$(LV2_PATH="$root/usr/lib/lv2" lv2ls)"
grep -qxF "$uri" <<< "$listed" || fail "lv2ls does not list $uri in the unpacked /usr/lib/lv2 (it lists: $listed)"

# An installed tool's --help names the places an installed tool looks, never a build tree.
for tool in "$root/usr/bin/kestrane-render" "$root/usr/bin/kestrane-snapshot"; do
    if "$tool" --help | grep -qi "build tree"; then
        fail "$(basename "$tool") --help speaks of a build tree"
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "unpacked package: tone shifted to 1100 / 900 Hz, ~/.vst3 first, LV2 listed"
