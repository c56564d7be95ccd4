#!/usr/bin/env bash
# Debian's jalv on the built bundle, on a JACK server of the test's own (dummy backend):
# - the console host sets parameters' control ports by their symbols at start
#   ("-c wetDry=25") and while running ("shift = 250");
# - the generic-controls host (jalv.gtk3 -g, on a virtual X server of its own) takes a setting
#   by symbol and keeps running.
# - jalv.gtk3 shows the plug-in's own editor and keeps running.
# LV2_PATH points at the build tree's bundle only, never at ~/.lv2.
#
#   jalv-test.sh BUNDLE_DIR
set -euo pipefail

# JACK keeps the registry, shared memory, sockets and metadata of every server of a user in
# /dev/shm, shared with every other JACK server and client of that user on the machine (and
# with what a killed one left behind). Where it can, the test runs with a /dev/shm of its own (a
# mount namespace), so its server and clients see nothing of any other.
if [ -z "${YSMER_TEST_OWN_SHM:-}" ] && unshare --user --map-root-user --mount true 2> /dev/null; then
    exec env YSMER_TEST_OWN_SHM=1 unshare --user --map-root-user --mount \
        bash -c 'mount -t tmpfs -o size=1g,mode=1777 none /dev/shm && exec bash "$@"' bash "$0" "$@"
fi

bundle="$1"
uri="https://ysmer-dsp.example/plugins/YsmerKestrane"
export LV2_PATH="$(dirname "$bundle")"

work="$(mktemp -d)"
gtk_pid=""
# A home of its own: GTK keeps settings and caches there (dconf), never in the caller's.
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
source "$(dirname "$0")/../support/jack-test-server.sh"

# jalv makes a folder /tmp/jalv-XXXXXX for its state whatever TMPDIR says, and leaves it when
# it is ended by a signal: the empty ones that came while this test ran go once its jalv ended.
jalv_folders_before="$(ls -d /tmp/jalv-* 2> /dev/null || true)"
remove_jalv_folders() {
    local folder
    for folder in /tmp/jalv-*; do
        [ -d "$folder" ] && ! grep -qxF "$folder" <<< "$jalv_folders_before" && rmdir "$folder" 2> /dev/null
    done
    return 0
}

cleanup() {
    [ -n "$gtk_pid" ] && kill "$gtk_pid" 2> /dev/null || true
    jack_test_server_stop
    wait 2> /dev/null || true
    remove_jalv_folders
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    for log in "$work"/*.out; do
        echo "--- $log:"
        head -80 "$log"
    done
    exit 1
}

jack_test_server_start jalv "$work/jackd.out" || fail "the JACK server did not start"

# Each jalv.gtk3 run on a virtual X server of its own: the editor run looks for the only window
# of the editor's size on the whole display.
own_display=(env -u YSMER_TEST_DISPLAY bash "$(dirname "$0")/../support/with-test-display.sh")

# The console host: parameters set by symbol at start and while running, then end of input.
{ sleep 2; echo "shift = 250"; sleep 0.5; echo "sync = 12"; sleep 0.5; echo "controls"; sleep 1; } \
    | timeout 60 jalv -c wetDry=25 -c stereo=0 "$uri" > "$work/console.out" 2>&1 \
    || fail "jalv did not run the plug-in and quit at the end of its input"
grep -q "unknown control" "$work/console.out" && fail "jalv does not know a parameter by its symbol"
# The listing after the changes: every control port once, in its unit.
listing="$(awk '/^> *wetDry = / { inside = 1; sub(/^> */, "") } inside { print } /^stereo = / { inside = 0 }' "$work/console.out")"
for line in "wetDry = 25.000000" "shift = 250.000000" "delay = 0.010000" "sync = 12.000000" \
    "feedback = 50.000000" "lowCut = 200.000000" "highCut = 5000.000000" "stereo = 0.000000"; do
    [ "$(grep -cxF "$line" <<< "$listing")" -eq 1 ] || fail "jalv's controls do not list '$line' once"
done

# The factory presets in the console's preset list (address and label), and one applied: jalv's
# controls then hold its values, which the preset gives as floats.
{ sleep 2; echo "presets"; sleep 1; echo "preset $uri/presets/telephone-echo"; sleep 1; echo "controls"; sleep 1; } \
    | timeout 60 jalv "$uri" > "$work/presets.out" 2>&1 || fail "jalv did not list and apply the presets"
grep -q "Failed to find preset" "$work/presets.out" && fail "jalv did not find a preset it listed"
grep -qi "bad type" "$work/presets.out" && fail "jalv refused a preset's port value"
applied="$(awk '/^> *wetDry = / { inside = 1; sub(/^> */, "") } inside { print } /^stereo = / { inside = 0 }' "$work/presets.out")"
for line in "wetDry = 45.000000" "shift = 2.000000" "delay = 220.000000" "sync = 0.000000" \
    "feedback = 50.000000" "lowCut = 600.000000" "highCut = 3000.000000" "stereo = 0.000000"; do
    grep -qxF "$line" <<< "$applied" || fail "jalv's controls after the preset do not list '$line'"
done
labels="$(sed -n 's/^ *rdfs:label "\(.*\)" ;$/\1/p' "$bundle/presets.ttl")"
[ "$(wc -l <<< "$labels")" -ge 10 ] || fail "presets.ttl names too few presets: $labels"
while IFS= read -r label; do
    grep -qF "($label)" "$work/presets.out" || fail "jalv's preset list lacks \"$label\""
done <<< "$labels"

# The generic controls, one per control port (their picture: the README's host list).
timeout 90 "${own_display[@]}" stdbuf -oL -eL jalv.gtk3 -g -c shift=100 "$uri" > "$work/gtk.out" 2>&1 &
gtk_pid=$!

for _ in $(seq 1 60); do
    grep -q "^stereo = " "$work/gtk.out" 2> /dev/null && break
    kill -0 "$gtk_pid" 2> /dev/null || break
    sleep 0.5
done
sleep 1
kill -0 "$gtk_pid" 2> /dev/null || fail "jalv.gtk3 -g did not keep running"
grep -qxF "shift = 100.000000" "$work/gtk.out" || fail "jalv.gtk3 -g did not set shift"

kill "$gtk_pid" 2> /dev/null || true
wait "$gtk_pid" 2> /dev/null || true
gtk_pid=""

# The plug-in's own editor in jalv.gtk3, which reaches its processor through the host's
# instance access: its window at the editor's size, and jalv still running after a while.
cat > "$work/editor.sh" << 'EOF_EDITOR'
jalv.gtk3 "$1" > "$2/editor.out" 2>&1 &
pid=$!
for _ in $(seq 1 60); do
    xwininfo -root -tree | grep -q ' 530x260+' && break
    sleep 0.5
done
sleep 1
kill -0 "$pid" 2> /dev/null && echo "running" > "$2/editor.state"
xwininfo -root -tree > "$2/windows.out"
kill "$pid"
wait "$pid" 2> /dev/null
exit 0
EOF_EDITOR
timeout 90 "${own_display[@]}" bash "$work/editor.sh" "$uri" "$work" || fail "the editor run did not finish"
grep -qE '"jalv.gtk3".* 530x260\+' "$work/windows.out" || fail "jalv.gtk3 shows no editor of 530 x 260"
[ -f "$work/editor.state" ] || fail "jalv.gtk3 did not survive its editor"

echo "jalv: parameters set by symbol from its console at start and while running; its preset list names every factory preset, whose values its controls take; its generic controls ran; its editor opened"
