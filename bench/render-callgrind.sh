#!/usr/bin/env bash
# Instructions per frame of a whole kestrane-render process under callgrind: the tool's own work
# around the plug-in (reading, the tail's listening, writing) as well as the plug-in's, in a
# figure the machine's load does not move. Two renders of pink noise, 12 s and 2 s, stereo
# 48 kHz, 250 ms echo, float output; the difference of their counts over the 10 s between them is
# the cost of a frame of input, start-up and the tail's end cancelled out. Once with the default
# tail (until the echoes die) and once with --tail 0.
#
#   bench/render-callgrind.sh [BUILD_DIR] [-- EXTRA TOOL ARGUMENTS]     (default: build/release)
#
# YSMER_BENCH_TOOL names another kestrane-render binary (e.g. an older build) to measure with
# the same bundle. Builds nothing: build kestrane-render and YsmerKestrane_VST3 first.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build/release"
if [[ $# -gt 0 && "$1" != "--" ]]; then
    build="$1"
    shift
fi
[[ "${1:-}" == "--" ]] && shift
tool="${YSMER_BENCH_TOOL:-$build/tools/kestrane-render}"

if [[ ! -x "$tool" ]]; then
    echo "render-callgrind.sh: no tool at $tool (build the kestrane-render target first)" >&2
    exit 1
fi
bundle="$(find "$build/source" -type d -name YsmerKestrane.vst3 -print -quit 2> /dev/null)"
if [[ -z "$bundle" ]]; then
    echo "render-callgrind.sh: no YsmerKestrane.vst3 under $build/source (build YsmerKestrane_VST3 first)" >&2
    exit 1
fi
command -v valgrind > /dev/null || { echo "render-callgrind.sh: valgrind is not installed" >&2; exit 1; }
command -v sox > /dev/null || { echo "render-callgrind.sh: sox is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"

# sox -R: the same noise on every run.
for seconds in 2 12; do
    sox -R -n -r 48000 -c 2 -b 16 "$work/pink$seconds.wav" synth "$seconds" pinknoise vol 0.5
done

# Instructions of one whole render.
count() {
    local input="$1"
    shift
    "$tool" --plugin "$bundle" --quiet "$input" "$work/out.wav" "$@" > /dev/null # fills the cache
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
        "$tool" --plugin "$bundle" --quiet "$input" "$work/out.wav" "$@" > /dev/null 2> "$work/valgrind.txt"
    awk '/^totals:/ { print $2 }' "$work/callgrind.out"
}

frames=$((10 * 48000))
echo "kestrane-render under callgrind: $tool"
echo "pink noise, 12 s minus 2 s ($frames frames), stereo 48 kHz, --set delay=250ms --format float $*"
for tail in default 0; do
    tailArguments=()
    [[ "$tail" == default ]] || tailArguments=(--tail "$tail")
    long="$(count "$work/pink12.wav" --set delay=250ms --format float "${tailArguments[@]}" "$@")"
    short="$(count "$work/pink2.wav" --set delay=250ms --format float "${tailArguments[@]}" "$@")"
    awk -v l="$long" -v s="$short" -v n="$frames" -v t="$tail" 'BEGIN {
        printf "  --tail %-8s 12 s: %d, 2 s: %d instructions; %.1f per frame of input\n", t, l, s, (l - s) / n
    }'
done
