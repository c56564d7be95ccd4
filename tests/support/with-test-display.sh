#!/usr/bin/env bash
# Runs a test program that opens windows on an X display of the tests' own, never on the
# caller's desktop: the virtual display a test runner shares with all its tests
# (YSMER_TEST_DISPLAY names it), or else a virtual X server started for this one program and
# ended with it. The program is told its display is the tests' own, so programs it runs
# through this script share it. Without Xvfb it says so and exits with 77, which CTest counts
# as skipped (SKIP_RETURN_CODE).
#
#   with-test-display.sh PROGRAM [ARGUMENT...]
set -uo pipefail

# Listing a GoogleTest program's tests opens no window.
case " $* " in
    *" --gtest_list_tests "*) exec "$@" ;;
esac

if [ -n "${YSMER_TEST_DISPLAY:-}" ]; then
    export DISPLAY="$YSMER_TEST_DISPLAY"
    exec "$@"
fi

for tool in Xvfb xauth setpriv; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIPPED: this test needs an X display, and $tool is not installed to start a virtual one" \
            "(tools/install-deps.sh installs it)"
        exit 77
    fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/ysmer-display.XXXXXX")"
server_pid=""
program_pid=""

cleanup() {
    [ -n "$program_pid" ] && kill -TERM "$program_pid" 2> /dev/null
    [ -n "$server_pid" ] && kill -TERM "$server_pid" 2> /dev/null && wait "$server_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# A display number of our own: the server claims it with its lock file, and refuses one that
# another server holds, so a clash with a server starting at the same moment only moves this
# one on to the next number. The server says when it is ready by writing its number to the
# pipe (-displayfd). Credentials of its own, as xvfb-run gives: no other program connects by
# chance. -noreset: the server stays as it is when its last client leaves (a program that
# connects during a reset is refused). It dies with this script (a parent-death signal).
export XAUTHORITY="$work/authority"
mkfifo "$work/ready"
number=$((200 + RANDOM % 600))
display=""
for _ in $(seq 1 30); do
    number=$((number + 1))
    [ -e "/tmp/.X$number-lock" ] && continue
    xauth -q -f "$XAUTHORITY" add ":$number" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" || continue
    setpriv --pdeathsig TERM Xvfb ":$number" -screen 0 1920x1200x24 -noreset -nolisten tcp \
        -auth "$XAUTHORITY" -displayfd 3 3> "$work/ready" > "$work/server.log" 2>&1 &
    server_pid=$!
    ready=""
    read -r -t 20 ready < "$work/ready"
    if [ "$ready" = "$number" ]; then
        display=":$number"
        break
    fi
    kill -TERM "$server_pid" 2> /dev/null
    wait "$server_pid" 2> /dev/null
    server_pid=""
done

if [ -z "$display" ]; then
    echo "FAILED: no virtual X server started for this test: $(cat "$work/server.log")"
    exit 1
fi

export DISPLAY="$display" YSMER_TEST_DISPLAY="$display"
"$@" &
program_pid=$!
wait "$program_pid"
status=$?
program_pid=""
exit "$status"
