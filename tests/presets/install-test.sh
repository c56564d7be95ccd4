#!/usr/bin/env bash
# The main command's install of the factory presets (the script its build target runs), into a
# home of the test's own: one file per preset in ~/.vst3/presets/<vendor>/<plug-in>/, where VST3
# hosts look for a user's presets, and a preset the user saved there before is left alone.
#
#   install-test.sh INSTALL_SCRIPT PRESET_FILES_DIR FOLDER RENDER_TOOL
set -euo pipefail

script="$1" presets="$2" folder_below_home="$3" tool="$4"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
folder="$home/.vst3/presets/Ysmer DSP, LLC/YsmerKestrane"
mkdir -p "$folder"
echo "mine" > "$folder/My Own.vstpreset"

HOME="$home" sh "$script" "$presets" "$folder_below_home" > "$home/install.log" 2>&1 ||
    { cat "$home/install.log"; echo "FAILED: the install script failed"; exit 1; }

failures=0
while IFS= read -r name; do
    cmp -s "$presets/$name.vstpreset" "$folder/$name.vstpreset" ||
        { echo "FAILED: $name.vstpreset is not installed in $folder"; failures=$((failures + 1)); }
done < <("$tool" --list-presets | sed 's/  .*//')
[ "$(cat "$folder/My Own.vstpreset")" = "mine" ] || { echo "FAILED: the user's own preset was touched"; failures=$((failures + 1)); }
count="$(find "$folder" -name '*.vstpreset' | wc -l)"
[ "$failures" -eq 0 ] || exit 1
echo "installed: $((count - 1)) factory presets beside the user's own"
