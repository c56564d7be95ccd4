#!/usr/bin/env bash
# Debian's LV2 tools (lilv-utils) on the built bundle: lv2ls lists the plug-in's address and
# lv2info shows its name, vendor, editor, required features and every port with its symbol,
# name, range and default. LV2_PATH points at the build tree's bundle only, never at ~/.lv2.
#
#   lv2-tools-test.sh BUNDLE_DIR
set -euo pipefail

bundle="$1"
uri="https://ysmer-dsp.example/plugins/YsmerKestrane"
# Beside the bundle, LV2's own vocabulary alone (lv2-dev's core.lv2, none of the plug-ins beside
# it), from which lilv learns the plug-in classes, as it does in every host's search path.
vocabulary="$(mktemp -d)"
trap 'rm -rf "$vocabulary"' EXIT
ln -s "$(pkg-config --variable=prefix lv2)/lib/lv2/core.lv2" "$vocabulary/core.lv2"
export LV2_PATH="$(dirname "$bundle"):$vocabulary"
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

listed="$(lv2ls)"
grep -qxF "$uri" <<< "$listed" || fail "lv2ls does not list $uri (it lists: $listed)"

info="$(lv2info "$uri")"

# Plug-in lines: "Label: value" after the tab indentation, as lv2info prints them.
expect_line() {
    local label="$1" value="$2"
    grep -qE "^[[:space:]]*${label}:[[:space:]]+${value}\$" <<< "$info" || fail "lv2info has no '$label: $value'"
}

expect_line "Name" "YsmerKestrane"
# Hosts' browsers list it with the delays.
expect_line "Class" "Delay Plugin"
expect_line "Author" "Ysmer DSP, LLC"
expect_line "Author Homepage" "https://ysmer-dsp.example"
# No maker's address: an empty one made lv2info show the description file as the e-mail.
! grep -qE "Author Email" <<< "$info" || fail "lv2info shows a maker's e-mail: $(grep -E 'Author Email' <<< "$info")"
# No feature is required (the plug-in keeps its own URID map and block length for hosts that
# give none); the ones it uses where hosts give them are optional.
grep -qE "Required Features" <<< "$info" && fail "lv2info shows required features: $(grep -A3 'Required Features' <<< "$info")"
features="$(awk '/Optional Features:/ { inside = 1; sub(/.*Optional Features:/, "") }
    inside && /:[[:space:]]/ && !/^[[:space:]]+http/ && !/Optional Features/ { inside = 0 }
    inside { gsub(/[[:space:]]/, ""); if ($0 != "") print }' <<< "$info" | sort | tr '\n' ' ')"
expected_features="http://lv2plug.in/ns/ext/buf-size#boundedBlockLength http://lv2plug.in/ns/ext/options#options http://lv2plug.in/ns/ext/urid#map http://lv2plug.in/ns/lv2core#hardRTCapable "
[ "$features" = "$expected_features" ] || fail "lv2info's optional features are '$features', expected '$expected_features'"
expect_line "Extension Data" "http://lv2plug.in/ns/ext/state#interface"
grep -qF "$uri:UI" <<< "$info" || fail "lv2info shows no editor UI"
grep -qF "Class:  http://lv2plug.in/ns/extensions/ui#X11UI" <<< "$info" || fail "the UI is not an X11 UI"

# Every port: index, type, symbol, name and, for control inputs, minimum / maximum / default.
# index | kind | symbol | name | range ("" for none)
ports=(
    "0|AudioPort InputPort|audio_in_1|Audio In 1|"
    "1|AudioPort InputPort|audio_in_2|Audio In 2|"
    "2|AudioPort OutputPort|audio_out_1|Audio Out 1|"
    "3|AudioPort OutputPort|audio_out_2|Audio Out 2|"
    "4|AtomPort InputPort|in|In|"
    "5|AtomPort OutputPort|out|Out|"
    "6|ControlPort InputPort|wetDry|wetDry|0.000000 100.000000 50.000000"
    "7|ControlPort InputPort|shift|shift|-1000.000000 1000.000000 0.000000"
    "8|ControlPort InputPort|delay|delay|0.010000 1000.000000 0.010000"
    "9|ControlPort InputPort|sync|sync|0.000000 22.000000 0.000000"
    "10|ControlPort InputPort|feedback|feedback|0.000000 100.000000 50.000000"
    "11|ControlPort InputPort|lowCut|lowCut|20.000000 3000.000000 200.000000"
    "12|ControlPort InputPort|highCut|highCut|50.000000 15000.000000 5000.000000"
    "13|ControlPort InputPort|stereo|stereo|0.000000 1.000000 1.000000"
    "14|ControlPort OutputPort|latency|Latency|"
    "15|ControlPort InputPort|freeWheeling|Free Wheeling|0.000000 1.000000 0.000000"
)

port_count="$(grep -cE '^[[:space:]]*Port [0-9]+:$' <<< "$info")"
[ "$port_count" -eq "${#ports[@]}" ] || fail "lv2info shows $port_count ports, expected ${#ports[@]}"

for entry in "${ports[@]}"; do
    IFS='|' read -r index kinds symbol name range <<< "$entry"
    # The port's block: from "Port N:" to the next port.
    block="$(awk -v want="Port ${index}:" '
        { line = $0; sub(/^[[:space:]]+/, "", line) }
        line == want { inside = 1; next }
        inside && line ~ /^Port [0-9]+:$/ { inside = 0 }
        inside { print line }' <<< "$info")"
    [ -n "$block" ] || { fail "no port $index"; continue; }
    for kind in $kinds; do
        grep -qE "#${kind}\$" <<< "$block" || fail "port $index is not a $kind"
    done
    grep -qxE "Symbol:[[:space:]]+${symbol}" <<< "$block" || fail "port $index symbol is not $symbol"
    grep -qxE "Name:[[:space:]]+${name}" <<< "$block" || fail "port $index name is not $name"
    # The audio ports are required: hosts that honour an optional port connect no audio at all.
    if [[ "$kinds" == AudioPort* ]] && grep -qF "connectionOptional" <<< "$block"; then
        fail "audio port $index is marked connection-optional"
    fi
    if [ -n "$range" ]; then
        read -r minimum maximum default <<< "$range"
        grep -qxE "Minimum:[[:space:]]+${minimum}" <<< "$block" || fail "port $index minimum is not $minimum"
        grep -qxE "Maximum:[[:space:]]+${maximum}" <<< "$block" || fail "port $index maximum is not $maximum"
        grep -qxE "Default:[[:space:]]+${default}" <<< "$block" || fail "port $index default is not $default"
    fi
done

# The lists' items as lv2info shows them, and the parameters only as ports: no patch
# properties beside them, which hosts that know both would show a second time.
sync_block="$(awk '/Port 10:/ { exit } /Port 9:/ { inside = 1 } inside' <<< "$info")"
for item in '0 = "Free"' '1 = "1/64"' '12 = "1/8."' '22 = "4/4T"'; do
    grep -qF "$item" <<< "$sync_block" || fail "the sync port has no item $item"
done
[ "$(grep -cE '^[[:space:]]+[0-9]+ = "' <<< "$sync_block")" -eq 23 ] || fail "the sync port does not list 23 items"
grep -qE 'lv2:Parameter|patch:writable|patch:readable' "$bundle/dsp.ttl" && fail "the description still has patch properties"

if [ "$failures" -ne 0 ]; then
    echo "--- lv2info output:"
    echo "$info"
    exit 1
fi
echo "lv2ls and lv2info: the plug-in and its ${#ports[@]} ports as expected"
