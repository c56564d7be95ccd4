#!/usr/bin/env bash
# Whole-process CPU time of kestrane-render against Debian's applyplugin with the LADSPA Bode
# frequency shifter (swh-plugins) on the same file: 60 s of a mono 1 kHz tone at 48 kHz,
# 16-bit. Both commands are run in pairs, alternately, each timed as a whole process (user +
# system CPU seconds, start-up, reading and writing included); the script prints every pair's
# ratio and the median ratio, at the plug-in's default setting and with a 250 ms echo.
#
#   bench/render-vs-ladspa.sh [BUILD_DIR] [PAIRS]     (defaults: build/release, 5)
#
# Builds nothing: build the kestrane-render and YsmerKestrane_VST3 targets first. Needs
# applyplugin (ladspa-sdk) and the shifter (swh-plugins), both installed by tools/install-deps.sh.
# YSMER_BENCH_TOOL and YSMER_BENCH_BUNDLE name another build's tool and bundle (to compare builds).
# YSMER_BENCH_CPU pins both commands to one core (default 2; empty: not pinned).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/release}"
pairs="${2:-5}"
tool="${YSMER_BENCH_TOOL:-$build/tools/kestrane-render}"
cpu="${YSMER_BENCH_CPU-2}"
shifter=/usr/lib/ladspa/bode_shifter_1431.so

bundle="${YSMER_BENCH_BUNDLE:-$(find "$build/source" -type d -name YsmerKestrane.vst3 -print -quit 2> /dev/null)}"
[[ -x "$tool" && -n "$bundle" && -d "$bundle" ]] ||
    { echo "render-vs-ladspa.sh: build kestrane-render and YsmerKestrane_VST3 in $build first" >&2; exit 1; }
command -v applyplugin > /dev/null && [[ -f "$shifter" ]] ||
    { echo "render-vs-ladspa.sh: needs applyplugin (ladspa-sdk) and $shifter (swh-plugins)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache" # the tool's description cache, filled by the warming run

# The tone: 60 s, mono, 48 kHz, 16-bit, -6 dBFS.
python3 - "$work/tone.wav" << 'EOF'
import math, struct, sys, wave
rate, seconds = 48000, 60
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    step = 2 * math.pi * 1000 / rate
    w.writeframes(b"".join(struct.pack("<h", int(round(16383 * math.sin(step * i)))) for i in range(rate * seconds)))
EOF

pin=()
[[ -n "$cpu" ]] && pin=(taskset -c "$cpu")

# CPU seconds (user + system, to the millisecond) of one whole command.
cpu_of() {
    local TIMEFORMAT="%3U %3S"
    { time "${pin[@]}" "$@" > /dev/null 2>&1; } 2> "$work/time"
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}

ladspa() { applyplugin "$work/tone.wav" "$work/ladspa.wav" "$shifter" bodeShifter 100; }

# --tail 0: the same length as applyplugin writes, rather than the tool's default of rendering
# on until the echoes have died.
compare() {
    local title="$1"
    shift
    set -- --tail 0 "$@"
    "$tool" --plugin "$bundle" --quiet "$work/tone.wav" "$work/ours.wav" "$@" # warm caches
    ladspa > /dev/null 2>&1
    : > "$work/ratios"
    echo "$title"
    for ((i = 0; i < pairs; ++i)); do
        ours="$(cpu_of "$tool" --plugin "$bundle" --quiet "$work/tone.wav" "$work/ours.wav" "$@")"
        theirs="$(cpu_of applyplugin "$work/tone.wav" "$work/ladspa.wav" "$shifter" bodeShifter 100)"
        awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "  kestrane-render %.3f s, applyplugin %.3f s, ratio %.3f\n", a, b, a / b }'
        awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }' >> "$work/ratios"
    done
    sort -n "$work/ratios" | awk '{ v[NR] = $1 } END { printf "  median ratio %.3f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "60 s of a mono 1 kHz tone, 48 kHz 16-bit; CPU seconds of each whole process${cpu:+, pinned to core $cpu}"
compare "default setting (0.01 ms delay), 24-bit output (the tool's default):"
compare "250 ms echo, 24-bit output:" --set delay=250ms
compare "default setting, 16-bit output (as applyplugin writes):" --format 16
compare "250 ms echo, 16-bit output:" --set delay=250ms --format 16
