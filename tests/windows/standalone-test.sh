#!/usr/bin/env bash
# The Windows application under Wine, on the tests' X server, started as a user starts it with
# no settings of its own yet: its window's muted-input bar shows the framework's whole
# "Settings..." button (the window keeps the framework's look; the plug-in's look is for the
# editor alone), and the Options menu's factory presets work: one chosen is saved at once in
# its settings file, as the state its next start restores.
#   standalone-test.sh EXE WINE_RUN RENDER PRESETS
# RENDER is the Linux build's render tool (the presets' table order), PRESETS the native build's
# .vstpreset files.
# Every wait is bounded (at most 20 s) and only waits for something to appear.
set -euo pipefail
exe="$1" wine_run="$2" render="$3" presets="$4"
here="$(cd "$(dirname "$0")/../standalone" && pwd)"
source "$here/menu-driver.sh"
work="$(mktemp -d)"
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -TERM "$app_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

wait_for() {
    for _ in $(seq 1 200); do
        "$@" > /dev/null 2>&1 && return 0
        kill -0 "$app_pid" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}

# The settings file in the tests' Wine prefix: none, as on a first start.
prefix="${YSMER_WINEPREFIX:-$(cd "$(dirname "$0")/../.." && pwd)/build/windows-wine}"
"$wine_run" cmd /c exit 0
find "$prefix/drive_c/users" -name YsmerKestrane.settings -delete 2> /dev/null || true

painted() {
    local id
    id="$(window_named YsmerKestrane)"
    [ -n "$id" ] && xwd -id "$id" -silent > "$work/window.xwd" \
        && python3 "$here/window-picture.py" --settings-button-only "$work/window.xwd"
}

# The application is Wine's own process, so that its window names it and the signal reaches it.
YSMER_WINE_RUN_DIRECT=1 "$wine_run" "$exe" > "$work/app.out" 2> "$work/app.err" &
app_pid=$!
wait_for painted || python3 "$here/window-picture.py" --settings-button-only "$work/window.xwd" \
    || fail "the window does not show the whole settings button in the framework's look"
echo "window: the muted-input bar's settings button reads whole, in the framework's look"

# A factory preset from the menu (Wine paints each menu once, as it opens, which is all the
# pictures need): saved at once in the settings file.
mapfile -t names < <("$render" --list-presets | sed 's/  .*//')
choose_menu_item 1 4
settings_file() { find "$prefix/drive_c/users" -name YsmerKestrane.settings | head -n 1; }
expected="$(python3 "$here/saved-state.py" file "$presets/${names[4]}.vstpreset")"
saved() { [ "$(python3 "$here/saved-state.py" settings "$(settings_file)")" = "$expected" ]; }
wait_for saved || fail "choosing \"${names[4]}\" did not make it the saved state"
echo "factory preset \"${names[4]}\" from the menu: saved at once in $(basename "$(settings_file)")"
