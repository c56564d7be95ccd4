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

exec "$wine_program" "$@"
