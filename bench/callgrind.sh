#!/usr/bin/env bash
# Counts the instructions the engine's block loop executes per sample, under callgrind.
# Instruction counts do not depend on the machine's load, so this figure is repeatable where
# timings are not. Builds nothing: pass the benchmark binary (default: the release preset's, build/release/bench/).
#
#   bench/callgrind.sh [path/to/YsmerKestraneEngineBench] [--annotate] [--defaults]
#
# Only the time inside YPlug_Kestrane::Process (and what it calls) is counted; the benchmark
# runs a fixed 1000 blocks of 512 samples (BM_EngineFixedWork) with a 250 ms echo, or with
# --defaults at the default setting (the 0.01 ms echo, one sample at a time).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="$here/../build/release/bench/YsmerKestraneEngineBench"
annotate=""
setting=0
for arg in "$@"; do
    case "$arg" in
        --annotate) annotate="--annotate" ;;
        --defaults) setting=1 ;;
        *) bin="$arg" ;;
    esac
done
samples=$((1000 * 512))

if [[ ! -x "$bin" ]]; then
    echo "callgrind.sh: no benchmark binary at $bin (build the YsmerKestraneEngineBench target first)" >&2
    exit 1
fi
command -v valgrind > /dev/null || { echo "callgrind.sh: valgrind is not installed (apt-get install valgrind)" >&2; exit 1; }

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" \
    --toggle-collect='YPlug_Kestrane::Process(*, int)' \
    "$bin" --benchmark_filter="^BM_EngineFixedWork/block:512/defaults:$setting/" > "$out/bench.txt" 2> "$out/valgrind.txt"

# The totals line of the output file holds the instructions collected (Ir).
instructions="$(awk '/^totals:/ { print $2 }' "$out/callgrind.out")"
if [[ -z "$instructions" ]]; then
    echo "callgrind.sh: no instruction count found; valgrind said:" >&2
    cat "$out/valgrind.txt" >&2
    exit 1
fi

awk -v ir="$instructions" -v n="$samples" 'BEGIN {
    printf "samples processed:       %d\n", n
    printf "instructions collected:  %d\n", ir
    printf "instructions per sample: %.1f\n", ir / n
}'

if [[ "$annotate" == "--annotate" ]]; then
    callgrind_annotate --inclusive=no "$out/callgrind.out" | head -40
fi
