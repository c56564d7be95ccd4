#!/usr/bin/env bash
# Every option a tool's --help lists appears in its manual page, so that a change of the
# tool's options without its page fails here.
#
#   man-help-test.sh MAN_DIR TOOL...
set -euo pipefail

man_dir="$1"
shift
failures=0

for tool in "$@"; do
    name="$(basename "$tool")"
    page="$man_dir/$name.1"
    # The page as a reader sees it, in plain ASCII so that groff's \- reads as "-".
    text="$(LC_ALL=C groff -man -Tascii -P-cbou "$page")"
    # Every long option the text names (also those named within another's lines, as
    # "--out-ext EXT to choose"), and the short ones that open an option line ("  -h, --help").
    help="$("$tool" --help)"
    options="$( { grep -oE '(^|[ ,(;])--[a-zA-Z][a-zA-Z0-9-]*' <<< "$help"
                  grep -E '^ +-[a-zA-Z],' <<< "$help" | grep -oE -- '-[a-zA-Z],'; } | tr -d ' ,(;' | sort -u)"
    [ -n "$options" ] || { echo "FAILED: $name --help lists no options"; failures=$((failures + 1)); }
    count=0
    for option in $options; do
        count=$((count + 1))
        # As a whole word: --out-dir must not pass for --out-dir-something.
        if ! grep -qE -- "(^|[^a-zA-Z0-9-])${option}([^a-zA-Z0-9-]|\$)" <<< "$text"; then
            echo "FAILED: $name --help lists $option, its manual page does not"
            failures=$((failures + 1))
        fi
    done
    echo "$name: $count options of --help in $page"
done

[ "$failures" -eq 0 ]
