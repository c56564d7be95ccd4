#!/bin/sh
# Copies the factory preset files into the user's preset folder, where VST3 hosts look for a
# user's presets of a plug-in: ~/.FOLDER (FOLDER is vst3/presets/<vendor>/<plug-in>). Files
# only: hosts save the user's own presets into the same folder, so it is never emptied.
#
#   install-user-presets.sh PRESET_FILES_DIR FOLDER
set -eu

from="$1"
to="$HOME/.$2"
mkdir -p "$to"
cp "$from"/*.vstpreset "$to/"
echo "Installed the factory presets into $to"
