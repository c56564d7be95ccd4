#!/usr/bin/env bash
# Whole-file render through kestrane-render: 60 s of stereo 48 kHz audio through the plug-in
# as the framework's VST3 host loads it, timed as the user sees it. Prints the render time (the
# tool's own figure: reading, processing and writing) and the whole process time (start-up and
# bundle loading included), each as the best and the median of several runs, with the real-time
# factor (audio seconds per wall-clock second). A second set of runs reads the plug-in's
# description from the bundle each time, as a first run does; a third adds --spectrogram.
#
#   bench/render-benchmark.sh [BUILD_DIR] [RUNS]     (defaults: build/release, 5)
#
# Builds nothing: build the kestrane-render and YsmerKestrane_VST3 targets first. The bundle
# is the build tree's unless YSMER_BENCH_BUNDLE names another (e.g. ~/.vst3/YsmerKestrane.vst3).
# Then a batch of 30 s files at 1, 2, 4 and all cores (YSMER_BENCH_BATCH=0 skips it).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/release}"
runs="${2:-5}"
tool="$build/tools/kestrane-render"

if [[ ! -x "$tool" ]]; then
    echo "render-benchmark.sh: no tool at $tool (build the kestrane-render target first)" >&2
    exit 1
fi

bundle="${YSMER_BENCH_BUNDLE:-$(find "$build/source" -type d -name YsmerKestrane.vst3 -print -quit 2> /dev/null)}"
if [[ -z "$bundle" || ! -d "$bundle" ]]; then
    echo "render-benchmark.sh: no YsmerKestrane.vst3 under $build/source (build YsmerKestrane_VST3 first)" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The tool keeps the bundle's description in $XDG_CACHE_HOME/kestrane-render: here a cache of
# the benchmark's own, filled by the first (warming) run as a user's is by their first render,
# so the timed runs are those of every render after it. A file in the cache folder's place
# leaves the tool nothing to keep it in: every run then reads the bundle, as the first does.
export XDG_CACHE_HOME="$work/cache"
: > "$work/no-cache"

# The test signal: plucked tones sweeping over the keyboard on the left, noise 20 dB down on
# the right, 16-bit. Made by a few lines of C so that no audio tool is needed.
cat > "$work/signal.c" << 'EOF'
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static void le16 (FILE* f, unsigned v) { fputc (v & 255, f); fputc ((v >> 8) & 255, f); }
static void le32 (FILE* f, unsigned long v) { le16 (f, v & 0xffff); le16 (f, (v >> 16) & 0xffff); }

int main (int argc, char** argv)
{
    const unsigned rate = 48000, seconds = argc > 2 ? (unsigned) atoi (argv[1]) : 60;
    const unsigned frames = rate * seconds, bytes = frames * 4;
    FILE* f = fopen (argv[argc - 1], "wb");
    if (f == NULL)
        return 1;
    fputs ("RIFF", f); le32 (f, 36 + bytes); fputs ("WAVEfmt ", f); le32 (f, 16);
    le16 (f, 1); le16 (f, 2); le32 (f, rate); le32 (f, rate * 4); le16 (f, 4); le16 (f, 16);
    fputs ("data", f); le32 (f, bytes);

    uint32_t seed = 1;
    for (unsigned i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        const double note = 0.25 * floor (t / 0.25);               /* a new pluck every 250 ms */
        const double hz = 110.0 * pow (2.0, fmod (note * 7.0, 36.0) / 12.0);
        const double left = 0.5 * exp (-(t - note) * 6.0) * sin (2.0 * M_PI * hz * (t - note));
        seed = seed * 1664525u + 1013904223u;
        const double right = 0.1 * ((double) (seed >> 8) / 8388608.0 - 1.0);
        le16 (f, (unsigned) (int16_t) lrint (left * 32767.0));
        le16 (f, (unsigned) (int16_t) lrint (right * 32767.0));
    }
    return fclose (f) == 0 ? 0 : 1;
}
EOF
cc -O2 -o "$work/signal" "$work/signal.c" -lm
"$work/signal" "$work/input.wav"

now() { date +%s.%N; }

# One run: prints "render-seconds process-seconds".
render_once() {
    local start end line
    start="$(now)"
    # --tail 0: 60 s out for 60 s in, as the figures have always been taken.
    line="$("$tool" --plugin "$bundle" --tail 0 "$work/input.wav" "$work/output.wav" "$@" 2>&1)"
    end="$(now)"
    local render
    render="$(sed -n 's/.*rendered in \([0-9.]*\) s.*/\1/p' <<< "$line")"
    if [[ -z "$render" ]]; then
        echo "render-benchmark.sh: the tool failed: $line" >&2
        exit 1
    fi
    awk -v r="$render" -v s="$start" -v e="$end" 'BEGIN { printf "%s %.3f\n", r, e - s }'
}

# Best and median of a column of numbers, with the real-time factor for 60 s of audio.
summarise() {
    local label="$1"
    sort -n | awk -v label="$label" '
        { v[NR] = $1 }
        END {
            median = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "  %-34s best %6.3f s (%5.0fx real time)   median %6.3f s (%5.0fx real time)\n",
                   label, v[1], 60 / v[1], median, 60 / median
        }'
}

measure() {
    local title="$1"
    shift
    render_once "$@" > /dev/null # warm the file cache and the loader
    : > "$work/times"
    for ((i = 0; i < runs; ++i)); do
        render_once "$@" >> "$work/times"
    done
    echo "$title"
    cut -d' ' -f1 "$work/times" | summarise "render (read, process, write)"
    cut -d' ' -f2 "$work/times" | summarise "whole process (start-up included)"
}

echo "60 s of stereo 48 kHz audio through $bundle"
echo "tool: $tool, $runs runs each, nproc $(nproc), $(uname -m)"
measure "default settings, block 512, 24-bit output:"
XDG_CACHE_HOME="$work/no-cache" measure "the same, the description read from the bundle each run:"
measure "the same with --spectrogram:" --spectrogram "$work/output.png"
[[ "${YSMER_BENCH_BATCH:-1}" == 1 ]] || exit 0

# Batch throughput: a set of 30 s files (the first 30 s of the signal, copied) rendered with
# --out-dir at 1, 2, 4 and all cores; files per second of the whole command.
batch_files="${YSMER_BENCH_BATCH_FILES:-16}"
"$work/signal" 30 "$work/30s.raw"
mkdir -p "$work/batch-in" "$work/batch-out"
for ((i = 0; i < batch_files; ++i)); do cp "$work/30s.raw" "$work/batch-in/file$i.wav"; done

echo "batch of $batch_files files of 30 s stereo 48 kHz, --out-dir, best of $runs runs:"
for jobs in 1 2 4 "$(nproc)"; do
    best=""
    for ((i = 0; i < runs; ++i)); do
        start="$(now)"
        "$tool" --plugin "$bundle" --quiet --tail 0 --jobs "$jobs" --out-dir "$work/batch-out" "$work"/batch-in/*.wav
        end="$(now)"
        t="$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')"
        if [[ -z "$best" ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$t"; fi
    done
    awk -v j="$jobs" -v t="$best" -v n="$batch_files" \
        'BEGIN { printf "  --jobs %-3s %7.3f s   %6.1f files/s   %6.0fx real time\n", j, t, n / t, n * 30 / t }'
done
