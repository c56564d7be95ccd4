#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in the tests' own Wine prefix
# (build/windows-wine, made once; YSMER_WINEPREFIX names another): CTest's emulator for the
# Windows build's tests and GoogleTest's test discovery.
#
# Nothing outside the prefix is touched: no desktop integration (menu entries, file
# associations), no prompts to install Wine's .NET or HTML engines, and no Wine debug output.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export WINEPREFIX="${YSMER_WINEPREFIX:-$here/build/windows-wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64

wine_program="$(command -v wine64 || command -v wine)"
# Debian's wine64 lives outside PATH on some installations.
[ -x /usr/lib/wine/wine64 ] && wine_program=/usr/lib/wine/wine64
# The tests of this script put a stand-in of known outcome in Wine's place.
wine_program="${YSMER_WINE:-$wine_program}"

# Made once, under a lock: tests run in parallel and the first ones all find it missing.
if [ ! -f "$WINEPREFIX/.ysmer-ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.ysmer-ready" ]; then
            "$wine_program" wineboot --init > /dev/null 2>&1 || true
            "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -w 2> /dev/null || true
            [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run: could not make the Wine prefix $WINEPREFIX" >&2; exit 1; }
            touch "$WINEPREFIX/.ysmer-ready"
        fi
    ) 9> "$WINEPREFIX.lock"
fi

# A program a test watches while it runs (its windows found by their process, its output read
# as it comes, a signal sent to it) is Wine's own process, with nothing held back:
# YSMER_WINE_RUN_DIRECT=1.
if [ "${YSMER_WINE_RUN_DIRECT:-0}" = 1 ]; then
    exec "$wine_program" "$@"
fi

# Under load Wine 8.0 now and then ends a program at its very start, before the program has run
# a line of its own: a non-zero status and not a byte on either output, in about 0.02 s. Such a
# run, and only such a run, is made once more. A program that writes anything at all, or ends
# that way twice, gives its own status and output (after it ends: they are kept apart to see
# whether it wrote anything).
out="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
    status=0
    "$wine_program" "$@" > "$out" 2> "$err" || status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" -eq 2 ]; then
        cat "$out"
        cat "$err" >&2
        exit "$status"
    fi
    echo "wine-run: $1 ended at its start with status $status and no output; running it once more" >&2
done
