#!/usr/bin/env bash
# The standalone application as a user starts it, on the tests' X server:
#
#   standalone-test.sh APP no-device SIGNAL   no sound card and no JACK server: it says so,
#                                             shows its window, quits on SIGNAL with status 0
#                                             and has saved its settings
#   standalone-test.sh APP jack               a JACK server of its own with the dummy backend:
#                                             the application plays through it, and a tone
#                                             connected to its input comes out processed
#   standalone-test.sh APP window             its window's picture: the muted-input bar's
#                                             "Settings..." button whole, in the framework's
#                                             look, and the editor's output mode reading
#                                             "stereo" as in a host
#   standalone-test.sh APP no-jack-messages   no JACK server: nothing of the JACK library's
#                                             messages ("Cannot connect to server ...") on
#                                             standard error, only the line of its own
#   standalone-test.sh APP no-display unset   DISPLAY not set, or naming a display that does
#   standalone-test.sh APP no-display closed  not exist: one line naming the display, status 1
#   standalone-test.sh APP presets RENDER PRESETS
#                                             the Options menu driven as a user's mouse and
#                                             keyboard do (XTEST): a factory preset chosen is
#                                             the saved state at once and what the next start
#                                             restores; "Load preset file..." takes a preset
#                                             file and a saved state, keeps the window's size
#                                             and repaints it where the dialog was,
#                                             and refuses a table of unusable files, each with
#                                             its message, the settings unchanged. RENDER is
#                                             the render tool (the presets' table order),
#                                             PRESETS the folder of the built .vstpreset files
#
# Every wait is bounded (at most 20 s) and only waits for something to appear; nothing is timed.
set -euo pipefail

# JACK keeps the registry, shared memory, sockets and metadata of every server of a user in
# /dev/shm, shared with every other JACK server and client of that user on the machine (and
# with what a killed one left behind). Where it can, the test runs with a /dev/shm of its own (a
# mount namespace), so its server and clients see nothing of any other.
if [ -z "${YSMER_TEST_OWN_SHM:-}" ] && unshare --user --map-root-user --mount true 2> /dev/null; then
    exec env YSMER_TEST_OWN_SHM=1 unshare --user --map-root-user --mount \
        bash -c 'mount -t tmpfs -o size=1g,mode=1777 none /dev/shm && exec bash "$@"' bash "$0" "$@"
fi

app="$1"
mode="$2"
work="$(mktemp -d)"
app_pid=""
source "$(dirname "$0")/../support/jack-test-server.sh"

cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2> /dev/null || true
    jack_test_server_stop
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    echo "--- application output:"
    cat "$work/app.out" "$work/app.err" 2> /dev/null | grep -v '^Jack\|^Cannot\|^jack server' | head -40 || true
    exit 1
}

# Waits up to 20 s for a command to succeed.
wait_for() {
    for _ in $(seq 1 200); do
        "$@" > /dev/null 2>&1 && return 0
        kill -0 "$app_pid" 2> /dev/null || [ -z "$app_pid" ] || return 1
        sleep 0.1
    done
    return 1
}

# The application's top-level window: the one with its title that belongs to its process (other
# tests may have windows of the same title open on the same display at the same time).
window_id() {
    local id
    for id in $(xwininfo -root -children 2> /dev/null | awk '/"YsmerKestrane"/ { print $1 }'); do
        if xprop -id "$id" _NET_WM_PID 2> /dev/null | grep -qw "$app_pid"; then
            echo "$id"
            return
        fi
    done
}

window_is_viewable() {
    local id
    id="$(window_id)"
    [ -n "$id" ] && xwininfo -id "$id" 2> /dev/null | grep -q "Map State: IsViewable"
}

# A settings folder of its own: the user's ~/.config is never touched.
export HOME="$work/home"
mkdir -p "$HOME/.config"
# No JACK server of this name, and none started on demand (the jack mode starts its own).
export JACK_DEFAULT_SERVER="ysmer-test-none-$$"
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1

start_app() {
    "$app" > "$work/app.out" 2> "$work/app.err" &
    app_pid=$!
}

# Asks the application to quit with a signal; expects status 0 and the saved settings.
quit_app() {
    local signal="$1"
    kill -"$signal" "$app_pid"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "the application exited with status $status after SIG$signal"
    grep -q 'name="filterState"' "$HOME/.config/YsmerKestrane.settings" \
        || fail "the application did not save its settings on the way out"
}

here="$(dirname "$0")"
source "$here/menu-driver.sh"

saved_settings() {
    python3 "$here/saved-state.py" settings "$HOME/.config/YsmerKestrane.settings" 2> /dev/null
}

# Waits for the saved state to hold the settings of file $1.
wait_for_saved() {
    expected_settings="$(python3 "$here/saved-state.py" file "$1")"
    wait_for sh -c '[ "$(python3 "$0/saved-state.py" settings "$HOME/.config/YsmerKestrane.settings")" = "$1" ]' \
        "$here" "$expected_settings"
}

# The window's muted-input bar as it should look (window-picture.py), where the file dialog was
# (it opens over the whole window): not what the closed dialog left there.
window_whole() {
    xwd -id "$(window_id)" -silent > "$work/window.xwd" \
        && python3 "$here/window-picture.py" --settings-button-only "$work/window.xwd"
}

window_size() {
    xwininfo -id "$(window_id)" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}

case "$mode" in
    presets)
        render="$3"
        presets="$4"
        mapfile -t names < <("$render" --list-presets | sed 's/  .*//')
        [ "${#names[@]}" -eq 16 ] || fail "the render tool lists ${#names[@]} presets, not 16"
        export ALSA_CONFIG_PATH=/dev/null
        # The framework's own file dialog, as on a desktop without zenity or kdialog (the
        # framework asks for them on the PATH): the same dialog on every machine.
        mkdir -p "$work/no-programs" "$work/files"
        start_presets_app() {
            PATH="$work/no-programs" "$app" > "$work/app.out" 2> "$work/app.err" &
            app_pid=$!
            wait_for window_is_viewable || fail "no YsmerKestrane window appeared"
            wait_for grep -q "no audio device could be opened" "$work/app.out" || fail "the application did not start up"
        }
        start_presets_app
        size="$(window_size)"

        # A factory preset from the menu: the saved state at once, without waiting for the quit.
        choose_menu_item 1 4
        wait_for_saved "$presets/${names[4]}.vstpreset" \
            || fail "choosing \"${names[4]}\" did not make it the saved state: $(saved_settings)"
        # Killed, so nothing is saved on the way out: the next start restores it, and saves it again.
        kill -KILL "$app_pid"
        wait "$app_pid" 2> /dev/null || true
        start_presets_app
        quit_app TERM
        [ "$(saved_settings)" = "$expected_settings" ] \
            || fail "the next start did not restore \"${names[4]}\": it saved $(saved_settings)"
        echo "factory preset \"${names[4]}\" from the menu: saved at once, restored at the next start"

        # Files: a preset file, then a state saved with another editor size, which loads its
        # sound and leaves the window as it is.
        start_presets_app
        cp "$presets/${names[9]}.vstpreset" "$work/files/preset.vstpreset"
        load_file "$work/files/preset.vstpreset"
        wait_for_saved "$work/files/preset.vstpreset" || fail "the preset file did not load: $(saved_settings)"
        # Without a window manager nothing else repaints the window where the dialog was.
        wait_for window_whole || fail "the window still shows the closed file dialog"
        python3 "$here/saved-state.py" write-state "$presets/${names[7]}.vstpreset" "$work/files/saved-state" 1060 520
        load_file "$work/files/saved-state"
        wait_for_saved "$work/files/saved-state" || fail "the saved state did not load: $(saved_settings)"
        wait_for window_whole || fail "the window still shows the closed file dialog"
        [ "$(window_size)" = "$size" ] || fail "loading a state saved at 1060 x 520 resized the window to $(window_size)"
        echo "preset file and saved state loaded; the window stays $size"

        # Files it cannot use: each said what is wrong (on the terminal and in a message box)
        # and left the settings as they were.
        f="$work/files"
        preset="$presets/${names[0]}.vstpreset"
        printf 'hello\n' > "$f/text.txt"
        : > "$f/empty.vstpreset"
        head -c 60 "$preset" > "$f/truncated.vstpreset"
        { printf 'VST4'; tail -c +5 "$preset"; } > "$f/wrong-magic.vstpreset"
        truncate -s 2M "$f/huge.vstpreset"
        python3 - "$preset" "$f/other-plugin.vstpreset" << 'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"VC2!")
data[8:40] = b"0123456789ABCDEF0123456789ABCDEF"  # another class, and no settings of ours
data[at:at + 4] = b"XXXX"
open(sys.argv[2], "wb").write(data)
PY
        printf 'VC2!\x10\x00\x00\x00<MYPLUG' > "$f/damaged-state"
        python3 - "$f/entity-bomb" << 'PY'
import struct, sys
text = b'<?xml version="1.0"?><!DOCTYPE a [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">]>' \
       b'<MYPLUGINSETTINGS wetDryMix="&b;&b;&b;&b;"/>'
open(sys.argv[1], "wb").write(b"VC2!" + struct.pack("<I", len(text)) + text + b"\0")
PY
        neither="It is neither a VST3 preset (.vstpreset) nor a state saved by this application."
        damaged_state="It is a damaged saved state, or another program's: it holds no settings of YsmerKestrane."
        cases=(
            "text.txt|$neither"
            "empty.vstpreset|The file is empty (0 bytes)."
            "truncated.vstpreset|It is a damaged VST3 preset: its header or chunk list does not lie within the file."
            "wrong-magic.vstpreset|$neither"
            "huge.vstpreset|The file is 2.0 MB, far larger than a preset file (a few kilobytes)."
            "other-plugin.vstpreset|It is a VST3 preset of another plug-in, or a damaged one: it holds no settings of YsmerKestrane."
            "damaged-state|$damaged_state"
            "entity-bomb|$damaged_state")
        for case in "${cases[@]}"; do
            name="${case%%|*}"
            expected="YsmerKestrane: cannot load \"$f/$name\": ${case#*|} The settings are unchanged."
            lines="$(wc -l < "$work/app.err")"
            load_file "$f/$name"
            wait_for sh -c "[ \$(wc -l < '$work/app.err') -gt $lines ]" || fail "$name: no message"
            said="$(tail -n 1 "$work/app.err")"
            [ "$said" = "$expected" ] || fail "$name: it said \"$said\", not \"$expected\""
            wait_for window_shows "Cannot load the preset file" || fail "$name: no message box"
            wait_for window_has_focus "Cannot load the preset file" || fail "$name: the message box never takes the keys"
            python3 "$here/x-input.py" key Return
            wait_for window_gone "Cannot load the preset file" || fail "$name: the message box stays"
            [ "$(saved_settings)" = "$expected_settings" ] || fail "$name changed the saved state: $(saved_settings)"
        done
        quit_app TERM
        [ "$(saved_settings)" = "$expected_settings" ] || fail "an unusable file changed the settings: $(saved_settings)"
        echo "${#cases[@]} unusable files: each said what is wrong, the settings stayed"
        ;;
    no-device)
        signal="$3"
        # No sound card: ALSA is given an empty configuration, so it lists no device even on a
        # machine that has one; JACK has no server under this name.
        export ALSA_CONFIG_PATH=/dev/null
        start_app
        wait_for window_is_viewable || fail "no YsmerKestrane window appeared"
        wait_for grep -q "no audio device could be opened" "$work/app.out" \
            || fail "the application did not say that it has no audio device"
        geometry="$(xwininfo -id "$(window_id)" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')"
        read -r width height <<< "$geometry"
        [ "$width" -ge 530 ] && [ "$height" -ge 260 ] || fail "the window is $width x $height, smaller than the editor"
        quit_app "$signal"
        echo "no audio device: said so, showed a $width x $height window, quit on SIG$signal with status 0"
        ;;
    no-jack-messages)
        export ALSA_CONFIG_PATH=/dev/null
        start_app
        wait_for grep -q "no audio device could be opened" "$work/app.out" \
            || fail "the application did not say that it has no audio device"
        quit_app TERM
        ! grep -q 'Cannot connect\|^Jack\|^jack server' "$work/app.err" \
            || fail "it printed the JACK library's messages: $(head -3 "$work/app.err")"
        echo "no JACK server: no message of the JACK library on standard error"
        ;;
    jack)
        # In this shell, not a subshell: the server is the child of the test's own shell.
        jack_test_server_start standalone "$work/jackd.log" || fail "the JACK server did not start"

        # JACK chosen, as a user chooses it under Options (on the dummy backend its ports belong
        # to the client "system"): the first device type with devices would otherwise be ALSA,
        # which on a machine with ALSA's JACK plug-in offers a device of that name. Input
        # unmuted (the framework mutes it by default against feedback through speakers).
        cat > "$HOME/.config/YsmerKestrane.settings" << 'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS
        start_app
        wait_for grep -q "playing through the JACK device" "$work/app.out" \
            || fail "the application did not open the JACK device"
        wait_for window_is_viewable || fail "no YsmerKestrane window appeared"
        wait_for sh -c 'jack_lsp | grep -qx "YsmerKestrane:out_2"' || fail "no output ports"

        # A sine from JACK's example client into the left input, the outputs recorded.
        jack_simple_client > "$work/tone.log" 2>&1 &
        tone_pid=$!
        wait_for sh -c 'jack_lsp | grep -qx "jack_simple_client:output1"' || fail "the tone client did not start"
        jack_connect jack_simple_client:output1 YsmerKestrane:in_1
        jack_rec -f "$work/out.wav" -d 1 -b 32 YsmerKestrane:out_1 YsmerKestrane:out_2 > "$work/rec.log" 2>&1 \
            || fail "jack_rec failed: $(cat "$work/rec.log")"
        kill -TERM "$tone_pid" 2> /dev/null || true
        wait "$tone_pid" 2> /dev/null || true

        # Both outputs carry the processed tone (mix 50 %), far above the trace of noise the
        # echo path has without input.
        peaks="$(python3 - "$work/out.wav" << 'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
i = 12
while i < len(data):
    chunk, size = data[i:i + 4], struct.unpack("<I", data[i + 4:i + 8])[0]
    if chunk == b"data":
        break
    i += 8 + size
samples = struct.unpack("<%di" % (size // 4), data[i + 8:i + 8 + size // 4 * 4])
print(len(samples) // 2, max(abs(s) for s in samples[0::2]) / 2**31, max(abs(s) for s in samples[1::2]) / 2**31)
PY
)"
        read -r frames left right <<< "$peaks"
        [ "$frames" -ge 24000 ] || fail "only $frames frames recorded"
        python3 -c "import sys; sys.exit(0 if min($left, $right) > 0.01 else 1)" \
            || fail "the outputs peak at $left and $right: the tone did not come through"
        quit_app TERM
        echo "JACK dummy backend: $frames frames recorded, output peaks $left / $right, quit with status 0"
        ;;
    window)
        export ALSA_CONFIG_PATH=/dev/null
        start_app
        wait_for window_is_viewable || fail "no YsmerKestrane window appeared"
        wait_for grep -q "no audio device could be opened" "$work/app.out" || fail "the application did not start up"
        # Read until the picture holds the painted window (it may be taken before the first
        # paint); the last reading says what is wrong.
        picture_check="$(dirname "$0")/window-picture.py"
        wait_for sh -c "xwd -id $(window_id) -silent > '$work/window.xwd' && python3 '$picture_check' '$work/window.xwd'" \
            || python3 "$picture_check" "$work/window.xwd" || fail "the window does not show as it should"
        quit_app TERM
        echo "window: the settings button reads whole in the framework's look; the output mode reads \"stereo\""
        ;;
    no-display)
        # No X server may be reachable at all, whatever else runs on this machine: the
        # application runs in network and mount namespaces of its own, where the abstract
        # sockets of every X server are out of reach (they belong to a network namespace) and
        # /tmp/.X11-unix is an empty folder. Without DISPLAY the framework tries ":0.0", which
        # a server somebody started on the machine may accept; without namespaces this test
        # cannot show anything and says so.
        if ! unshare --user --map-root-user --net --mount true 2> /dev/null; then
            echo "SKIPPED: the application cannot be kept from every X server here (unshare cannot make" \
                "network and mount namespaces)"
            exit 77
        fi
        case "$3" in
            unset)
                unset DISPLAY
                display='":0.0" (DISPLAY is not set)'
                ;;
            closed)
                # Some display number (no server is reachable under any).
                export DISPLAY=":$((90 + $$ % 900))"
                display="\"$DISPLAY\""
                ;;
            *)
                echo "unknown no-display case $3"
                exit 2
                ;;
        esac
        export ALSA_CONFIG_PATH=/dev/null XAUTHORITY="$work/no-authority"
        status=0
        timeout 60 unshare --user --map-root-user --net --mount sh -c \
            '[ ! -d /tmp/.X11-unix ] || mount -t tmpfs -o size=4k none /tmp/.X11-unix || exit 3; exec "$0"' \
            "$app" > "$work/app.out" 2> "$work/app.err" || status=$?
        [ "$status" -eq 1 ] || fail "the application exited with status $status, not 1"
        expected="YsmerKestrane: cannot open the X display $display; the application needs a desktop session."
        [ "$(cat "$work/app.err")" = "$expected" ] || fail "it said \"$(cat "$work/app.err")\", not \"$expected\""
        [ ! -s "$work/app.out" ] || fail "it wrote to standard output: $(cat "$work/app.out")"
        echo "no display ($3): said \"$expected\" and exited with status 1"
        ;;
    *)
        echo "unknown mode $mode"
        exit 2
        ;;
esac
