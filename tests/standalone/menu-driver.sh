# Drives the application's Options menu and file dialog as a user's pointer and keyboard do
# (XTEST, x-input.py), finding what to click in the windows' pictures (window-rows.py); sourced
# by the standalone tests of both builds. The caller provides app_pid (the application's
# process), work (a folder of its own), here (this folder), wait_for and fail.

# A top-level window of the application whose title starts with $1.
window_named() {
    local id
    for id in $(xwininfo -root -children 2> /dev/null | awk -v title="\"$1" 'index($0, title) { print $1 }'); do
        if xprop -id "$id" _NET_WM_PID 2> /dev/null | grep -qw "$app_pid"; then
            echo "$id"
            return
        fi
    done
}

window_shows() { [ -n "$(window_named "$1")" ]; }
window_gone() { [ -z "$(window_named "$1")" ]; }

# Whether the window whose title starts with $1 has the keyboard focus: keys pressed before the
# application has given it the focus would go to the window behind it.
window_has_focus() {
    local id
    id="$(window_named "$1")"
    [ -n "$id" ] && [ "$(python3 "$here/x-input.py" focus)" -eq "$(printf '%d' "$id")" ]
}

# The screen position of a window's top left corner.
origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}

# The rows of what window-rows.py finds in window $2 (mode $1), once the window is painted: when
# there are $3 of them.
painted_rows() {
    xwd -id "$2" -silent > "$work/picture.xwd" && python3 "$here/window-rows.py" "$1" "$work/picture.xwd" > "$work/rows" \
        && [ "$(wc -l < "$work/rows")" -eq "$3" ]
}

# Opens the Options menu and chooses item $1 (0 the first), or in the submenu of item $1 the
# item $2: the pointer goes where the item is in the menu's picture, as a user points at it.
choose_menu_item() {
    local main menu x y rows
    wait_for window_gone menu || fail "the last menu is still open"
    main="$(window_named YsmerKestrane)"
    read -r x y <<< "$(origin "$main")"
    python3 "$here/x-input.py" click $((x + 30)) $((y + 12))
    wait_for window_shows menu || fail "the Options menu did not open"
    menu="$(window_named menu)"
    wait_for painted_rows menu-items "$menu" 5 || fail "the Options menu does not show its 5 items"
    mapfile -t rows < "$work/rows"
    read -r x y <<< "$(origin "$menu")"
    python3 "$here/x-input.py" click $((x + 60)) $((y + rows[$1]))
    [ $# -ge 2 ] || return 0
    local sub=""
    submenu() {
        local id
        for id in $(xwininfo -root -children | awk '/"menu"/ { print $1 }'); do
            [ "$(printf '%d' "$id")" -ne "$(printf '%d' "$menu")" ] && sub="$id" && return 0
        done
        return 1
    }
    wait_for submenu || fail "the Factory presets submenu did not open"
    wait_for painted_rows menu-items "$sub" 16 || fail "the Factory presets submenu does not list 16 presets"
    mapfile -t rows < "$work/rows"
    read -r x y <<< "$(origin "$sub")"
    python3 "$here/x-input.py" move $((x + 40)) $((y + rows[$2]))
    python3 "$here/x-input.py" click $((x + 40)) $((y + rows[$2]))
}

# "Load preset file...", the file typed into the file dialog's file name box as a user types it.
load_file() {
    choose_menu_item 2
    wait_for window_shows "Load a preset file" || fail "no file dialog opened"
    local dialog x y
    dialog="$(window_named 'Load a preset file')"
    wait_for painted_rows file-box "$dialog" 1 || fail "the file dialog has no file name box"
    read -r x y <<< "$(origin "$dialog")"
    python3 "$here/x-input.py" click $((x + 300)) $((y + $(cat "$work/rows")))
    wait_for window_has_focus "Load a preset file" || fail "the file dialog never takes the keys"
    python3 "$here/x-input.py" type "$1"
    # The first Return takes the path into the dialog, the second opens the file.
    python3 "$here/x-input.py" key Return
    python3 "$here/x-input.py" key Return
    wait_for window_gone "Load a preset file" || fail "the file dialog did not close"
}

