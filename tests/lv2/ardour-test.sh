#!/usr/bin/env bash
# Debian's Ardour, headless through its Lua interpreter (ardour7-lua, its own dummy audio engine),
# on the built bundle, in a home of its own:
# - Ardour's plug-in list files it under "Delay Plugin";
# - a session with a stereo track and the plug-in: Ardour lists each parameter once, as a
#   control port, before the framework's free-wheeling port (Ardour bypasses by itself);
# - Ardour's own controls set wetDry to 100 and shift to 100 (Hz); the engine runs; the session
#   is saved: the plug-in's settings document in it holds wet 100 % and the shift of 100 Hz;
# - the session loaded again: Ardour's controls hold the values set.
# LV2_PATH points at the build tree's bundle only.
#
#   ardour-test.sh BUNDLE_DIR
set -euo pipefail

bundle="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Beside the bundle, LV2's own vocabulary alone (lv2-dev's core.lv2), from which Ardour learns the
# plug-in classes its browser files plug-ins under, as from its usual search path.
mkdir "$work/vocabulary"
ln -s "$(pkg-config --variable=prefix lv2)/lib/lv2/core.lv2" "$work/vocabulary/core.lv2"
export LV2_PATH="$(dirname "$bundle"):$work/vocabulary"
export HOME="$work/home"
mkdir -p "$HOME"
lua="$(command -v ardour7-lua || true)"
[ -n "$lua" ] || { echo "FAILED: ardour7-lua is not installed (tools/install-deps.sh)"; exit 1; }

fail() {
    echo "FAILED: $*"
    for log in "$work"/*.out; do
        echo "--- $log:"
        tail -40 "$log"
    done
    exit 1
}

# Ardour's index of each control port (outputs count too), by the parameter's name.
cat > "$work/controls.lua" << 'EOF'
function control_index (plugin, wanted)
  local insert = plugin:to_insert ():plugin (0)
  local n = 0
  for i = 0, insert:parameter_count () - 1 do
    if insert:parameter_is_control (i) then
      if insert:parameter_label (i) == wanted then return n end
      n = n + 1
    end
  end
  return -1
end
EOF

cat > "$work/create.lua" << EOF
dofile ("$work/controls.lua")
local s = create_session ("$work/session", "session", 48000)
assert (s, "no session")
for info in ARDOUR.LuaAPI.list_plugins ():iter () do
  if info.unique_id == "https://ysmer-dsp.example/plugins/YsmerKestrane" then print ("category " .. info.category) end
end
local track = s:new_audio_track (2, 2, nil, 1, "track", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local p = ARDOUR.LuaAPI.new_plugin (s, "https://ysmer-dsp.example/plugins/YsmerKestrane", ARDOUR.PluginType.LV2, "")
assert (not p:isnil (), "Ardour did not load the plug-in")
track:add_processor_by_index (p, 0, nil, true)
local insert = p:to_insert ():plugin (0)
for i = 0, insert:parameter_count () - 1 do
  if insert:parameter_is_control (i) and insert:parameter_is_input (i) then
    print ("control " .. insert:parameter_label (i))
  end
end
assert (ARDOUR.LuaAPI.set_processor_param (p, control_index (p, "wetDry"), 100))
assert (ARDOUR.LuaAPI.set_processor_param (p, control_index (p, "shift"), 100))
ARDOUR.LuaAPI.usleep (500000)
s:save_state ("", false, false, false, false, false)
close_session ()
print ("saved")
EOF

cat > "$work/load.lua" << EOF
dofile ("$work/controls.lua")
local s = load_session ("$work/session", "session")
assert (s, "Ardour did not load the session")
for track in s:get_tracks ():iter () do
  local p = track:nth_plugin (0)
  if not p:isnil () then
    for _, name in ipairs ({ "wetDry", "shift" }) do
      print ("loaded " .. name .. " " .. ARDOUR.LuaAPI.get_processor_param (p, control_index (p, name)))
    end
  end
end
close_session ()
EOF

timeout 120 "$lua" "$work/create.lua" > "$work/create.out" 2>&1 || fail "Ardour did not make the session"
grep -qx "saved" "$work/create.out" || fail "Ardour did not save the session"

# Ardour's plug-in browser files it with the delays.
grep -qx "category Delay Plugin" "$work/create.out" || fail "Ardour does not list the plug-in as a delay"

# Every parameter once, as Ardour lists its controls.
listed="$(sed -n 's/^control //p' "$work/create.out" | tr '\n' ' ')"
expected="wetDry shift delay sync feedback lowCut highCut stereo Free Wheeling "
[ "$listed" = "$expected" ] || fail "Ardour's controls are '$listed', expected '$expected'"

# The settings document in the saved session: what the plug-in itself took from the ports.
state="$(find "$work/session/plugins" -name state.ttl | head -1)"
[ -n "$state" ] || fail "the session holds no plug-in state"
document="$(python3 "$here/juce-state.py" "$state")"
grep -qF 'wetDryMix="1.0"' <<< "$document" || fail "the saved settings are not all wet: $document"
grep -qF 'shift="0.81547' <<< "$document" || fail "the saved settings are not 100 Hz up: $document"

timeout 120 "$lua" "$work/load.lua" > "$work/load.out" 2>&1 || fail "Ardour did not load the session"
grep -qE "^loaded wetDry 100(\.0)?$" "$work/load.out" || fail "the loaded session's wetDry is not 100"
grep -qE "^loaded shift 100(\.0)?$" "$work/load.out" || fail "the loaded session's shift is not 100"

echo "Ardour: filed as a delay; each parameter once as a control; its controls set the plug-in (saved document: all wet, 100 Hz up) and came back with the session"
