#!/usr/bin/env bash
# Debian's LV2 tools (lilv-utils) on the built bundle: lv2ls lists the plug-in's address and
# lv2info shows its name, vendor, editor, required features and every port with its symbol,
# name, range and default. LV2_PATH points at the build tree's bundle only, never at ~/.lv2.
#
#   lv2-tools-test.sh BUNDLE_DIR
set -euo pipefail

bundle="$1"
uri="https://ysmer-dsp.example/plugins/YsmerKestrane"
export LV2_PATH="$(dirname "$bundle")"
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
expect_line "Class" "Plugin"
expect_line "Author" "Ysmer DSP, LLC"
expect_line "Author Homepage" "https://ysmer-dsp.example"
# No maker's address: an empty one made lv2info show the description file as the e-mail.
! grep -qE "Author Email" <<< "$info" || fail "lv2info shows a maker's e-mail: $(grep -E 'Author Email' <<< "$info")"
# The features the framework's client requires, in whatever order lilv lists them.
features="$(awk '/Required Features:/ { inside = 1; sub(/.*Required Features:/, "") }
    inside && /:[[:space:]]/ && !/^[[:space:]]+http/ && !/Required Features/ { inside = 0 }
    inside { gsub(/[[:space:]]/, ""); if ($0 != "") print }' <<< "$info" | sort | tr '\n' ' ')"
expected_features="http://lv2plug.in/ns/ext/buf-size#boundedBlockLength http://lv2plug.in/ns/ext/options#options http://lv2plug.in/ns/ext/urid#map "
[ "$features" = "$expected_features" ] || fail "lv2info's required features are '$features', expected '$expected_features'"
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
    "6|ControlPort OutputPort|latency|Latency|"
    "7|ControlPort InputPort|freeWheeling|Free Wheeling|0.000000 1.000000 0.000000"
    "8|ControlPort InputPort|enabled|Enabled|0.000000 1.000000 1.000000"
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

# The parameters are LV2 parameters (patch messages on the "in" port), declared in the bundle's
# generated description with the names, normalised ranges and defaults hosts see in the VST3.
dsp="$bundle/dsp.ttl"
# name | default
parameters=(
    "wetDry|0.5" "shift|0.500075" "delay|0.00099001" "sync|0"
    "feedback|0.5" "lowCut|0.0604027" "highCut|0.331104" "stereo|1"
)
for entry in "${parameters[@]}"; do
    IFS='|' read -r name default <<< "$entry"
    block="$(awk -v want="plug:${name}" '$0 == want { inside = 1; next } inside && /^$/ { exit } inside { print }' "$dsp")"
    grep -qF "rdfs:label \"${name}\"" <<< "$block" || fail "parameter $name has no label"
    grep -qF "lv2:default ${default} ;" <<< "$block" || fail "parameter $name default is not $default"
    grep -qF "lv2:minimum 0.0 ;" <<< "$block" || fail "parameter $name minimum is not 0"
    grep -qF "lv2:maximum 1.0" <<< "$block" || fail "parameter $name maximum is not 1"
    grep -qF "lv2:symbol \"${name}\" ;" <<< "$block" || fail "parameter $name has no symbol $name"
done

if [ "$failures" -ne 0 ]; then
    echo "--- lv2info output:"
    echo "$info"
    exit 1
fi
echo "lv2ls and lv2info: the plug-in, its ${#ports[@]} ports and ${#parameters[@]} parameters as expected"
