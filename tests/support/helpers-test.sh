#!/usr/bin/env bash
# The helpers that run tests, tested with programs of known outcome (fixtures/program.sh): a
# program that fails, crashes or is skipped must come out of them failed, crashed or skipped,
# or every test run through them would pass whatever it found.
#
#   helpers-test.sh display   with-test-display.sh: the program's status on a server of its own,
#                             on the tests' shared display and as it lists its tests; no
#                             program and status 77 without Xvfb; told to stop, it ends the
#                             program and its server
#   helpers-test.sh jack      jack-test-server.sh in a test written as the suite's JACK tests
#                             are: the test's status, its server ended whatever ends the test,
#                             a server that cannot start fails the test
#   helpers-test.sh wine      tools/windows/wine-run.sh with a stand-in for Wine: a program's
#                             status and output as they are, and a second run only for a
#                             program that ended at once with a non-zero status and no output
#
# Waits are for the thing itself (a process id written, a process gone), each bounded only
# against a hang.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
display_helper="$here/with-test-display.sh"
program="$here/fixtures/program.sh"
work="$(mktemp -d)"
left_running=() # what a helper failed to end, ended here

cleanup() {
    local pid
    for pid in "${left_running[@]}"; do
        kill -KILL "$pid" 2> /dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# True once process $1 is gone (a zombie waiting to be reaped counts as gone), within 20 s;
# one that is not is ended when this script ends.
gone() {
    local _ state
    for _ in $(seq 1 200); do
        state="$(awk '{ print $3 }' "/proc/$1/stat" 2> /dev/null)"
        [ -z "$state" ] || [ "$state" = Z ] && return 0
        sleep 0.1
    done
    left_running+=("$1")
    return 1
}

# Waits (at most 20 s) until file $1 has a line, and prints it.
first_line() {
    local _
    for _ in $(seq 1 200); do
        [ -s "$1" ] && head -1 "$1" && return 0
        sleep 0.1
    done
    return 1
}

# Runs COMMAND..., expecting status $1; the program must have run exactly once.
expect_status() {
    local expected="$1" what="$2"
    shift 2
    : > "$work/pids"
    FIXTURE_PIDS="$work/pids" "$@" > "$work/out" 2>&1
    local status=$?
    [ "$status" -eq "$expected" ] || fail "$what: status $status, expected $expected: $(head -5 "$work/out")"
    [ "$(wc -l < "$work/pids")" -eq 1 ] || fail "$what: the program ran $(wc -l < "$work/pids") times, not once"
}

display_cases() {
    command -v Xvfb > /dev/null || { echo "SKIPPED: Xvfb is not installed (tools/install-deps.sh installs it)"; exit 77; }

    local mode expected status
    # The tests' shared display (YSMER_TEST_DISPLAY), as a test runner gives it: the program runs
    # on it, and its status comes back through both helpers (this script run again, on a display
    # the helper started).
    if [ "${1:-}" = shared ]; then
        for mode in succeed:0 fail:1 skip:77 crash:139; do
            expected="${mode#*:}" mode="${mode%:*}"
            expect_status "$expected" "$mode on the shared display" bash "$display_helper" bash "$program" "$mode"
            [ "$(awk '{ print $2 }' "$work/pids")" = "$YSMER_TEST_DISPLAY" ] \
                || fail "$mode: not run on the shared display $YSMER_TEST_DISPLAY"
        done
        [ "$failures" -eq 0 ]
        exit
    fi
    env -u YSMER_TEST_DISPLAY bash "$display_helper" bash "$0" display shared > "$work/shared.out" 2>&1
    status=$?
    [ "$status" -eq 0 ] || fail "on the shared display (status $status): $(cat "$work/shared.out")"

    # A server of the program's own, started and ended by the helper.
    for mode in succeed:0 fail:1 skip:77 crash:139; do
        expected="${mode#*:}" mode="${mode%:*}"
        expect_status "$expected" "$mode on a server of its own" \
            env -u YSMER_TEST_DISPLAY bash "$display_helper" bash "$program" "$mode"
        local display server
        read -r _ display server < "$work/pids"
        [ "$server" != - ] || { fail "$mode: the program was given no display server ($display)"; continue; }
        [ "$display" != :0 ] || fail "$mode: the program was given display :0"
        gone "$server" || fail "$mode: the display server $display ($server) is still running after the program"
    done

    # Listing a GoogleTest program's tests, which the helper runs as it is.
    expect_status 1 "a listing that fails" env -u YSMER_TEST_DISPLAY bash "$display_helper" \
        bash "$program" fail --gtest_list_tests

    # Without Xvfb (a PATH of every command on this one but Xvfb): skipped, and the program is
    # not run without a display.
    mkdir -p "$work/no-xvfb"
    local folder command folders
    IFS=: read -ra folders <<< "$PATH"
    for folder in "${folders[@]}"; do
        for command in "$folder"/*; do
            [ "${command##*/}" = Xvfb ] || [ -e "$work/no-xvfb/${command##*/}" ] || ln -s "$command" "$work/no-xvfb/"
        done
    done
    : > "$work/pids"
    env -u YSMER_TEST_DISPLAY PATH="$work/no-xvfb" FIXTURE_PIDS="$work/pids" bash "$display_helper" \
        bash "$program" succeed > "$work/out" 2>&1
    status=$?
    [ "$status" -eq 77 ] || fail "without Xvfb: status $status, expected 77: $(cat "$work/out")"
    [ ! -s "$work/pids" ] || fail "without Xvfb: the program ran"

    # Told to stop (a test runner's time limit), the helper ends the program and its server.
    : > "$work/pids"
    env -u YSMER_TEST_DISPLAY FIXTURE_PIDS="$work/pids" bash "$display_helper" bash "$program" hang \
        > "$work/out" 2>&1 &
    local helper_pid=$! line
    if line="$(first_line "$work/pids")"; then
        local program_pid="${line%% *}"
        kill -TERM "$helper_pid"
        wait "$helper_pid"
        status=$?
        [ "$status" -eq 143 ] || fail "told to stop: status $status, expected 143"
        gone "$program_pid" || fail "told to stop: the program it ran is still running"
        gone "${line##* }" || fail "told to stop: its display server is still running ($line)"
    else
        kill -KILL "$helper_pid"
        fail "the program that runs until it is ended did not start: $(cat "$work/out")"
    fi
}

jack_cases() {
    command -v jackd > /dev/null || { echo "SKIPPED: jackd is not installed (tools/install-deps.sh installs it)"; exit 77; }
    local test="$here/fixtures/jack-test.sh" mode expected server_pid
    export FIXTURE_SERVER_PID="$work/server-pid"

    for mode in jack:0 fail:1 skip:77 crash:139; do
        expected="${mode#*:}" mode="${mode%:*}"
        : > "$FIXTURE_SERVER_PID"
        expect_status "$expected" "a test whose check is $mode" bash "$test" "$mode"
        server_pid="$(cat "$FIXTURE_SERVER_PID")"
        [ -n "$server_pid" ] || { fail "$mode: no server was started"; continue; }
        gone "$server_pid" || fail "$mode: the test's JACK server $server_pid is still running after it"
    done

    # A server that cannot start fails the test, which says why.
    mkdir -p "$work/bin"
    printf '#!/bin/sh\necho "cannot start: no such backend" >&2\nexit 1\n' > "$work/bin/jackd"
    chmod +x "$work/bin/jackd"
    : > "$work/pids"
    PATH="$work/bin:$PATH" FIXTURE_PIDS="$work/pids" bash "$test" jack > "$work/out" 2>&1
    local status=$?
    [ "$status" -eq 1 ] || fail "a server that cannot start: status $status, expected 1"
    grep -q "exited at start: cannot start: no such backend" "$work/out" \
        || fail "a server that cannot start: the test does not say why: $(cat "$work/out")"
    [ ! -s "$work/pids" ] || fail "a server that cannot start: the test's check ran anyway"

    # A test killed outright (a test runner's time limit, SIGKILL): its server goes with it. The
    # folder it can no longer remove is made in this script's own.
    : > "$FIXTURE_SERVER_PID"
    : > "$work/pids"
    TMPDIR="$work" FIXTURE_PIDS="$work/pids" bash "$test" hang > "$work/out" 2>&1 &
    local test_pid=$! line
    if line="$(first_line "$work/pids")"; then
        server_pid="$(cat "$FIXTURE_SERVER_PID")"
        kill -KILL "$test_pid"
        wait "$test_pid" 2> /dev/null
        gone "$server_pid" || fail "a test killed outright left its JACK server $server_pid running"
        # Its check, orphaned when it was killed, is this test's to end.
        kill -KILL "${line%% *}" 2> /dev/null
    else
        kill -KILL "$test_pid"
        fail "the test that runs until it is ended did not start: $(cat "$work/out")"
    fi
}

wine_cases() {
    local runner="$here/../../tools/windows/wine-run.sh" row mode expected runs direct status
    mkdir -p "$work/prefix"
    touch "$work/prefix/.ysmer-ready"
    # The stand-in runs the fixture program in the mode named where Wine gets the program.
    printf '#!/bin/sh\nexec bash "%s" "$@"\n' "$program" > "$work/wine"
    chmod +x "$work/wine"

    # mode : status : runs : YSMER_WINE_RUN_DIRECT
    for row in fail-once:0:2:0 fail:1:2:0 crash:139:2:0 complain:1:1:0 skip:77:2:0 fail:1:1:1 fail-once:1:1:1; do
        IFS=: read -r mode expected runs direct <<< "$row"
        : > "$work/pids"
        YSMER_WINE="$work/wine" YSMER_WINEPREFIX="$work/prefix" YSMER_WINE_RUN_DIRECT="$direct" \
            FIXTURE_PIDS="$work/pids" bash "$runner" "$mode" > "$work/out" 2> "$work/err"
        status=$?
        local what="$mode (direct $direct)"
        [ "$status" -eq "$expected" ] || fail "$what: status $status, expected $expected: $(cat "$work/err")"
        [ "$(wc -l < "$work/pids")" -eq "$runs" ] || fail "$what: run $(wc -l < "$work/pids") times, expected $runs"
        case "$mode:$direct" in
            fail-once:0) [ "$(cat "$work/out")" = ran ] || fail "$what: the second run's output is lost: $(cat "$work/out")" ;;
            complain:0) grep -q "cannot open its input" "$work/err" || fail "$what: its standard error is lost" ;;
        esac
        if [ "$runs" -eq 2 ]; then
            grep -q "ended at its start with status" "$work/err" || fail "$what: a second run without saying so"
        fi
    done
}

case "${1:-}" in
    display) display_cases "${2:-}" ;;
    jack) jack_cases ;;
    wine) wine_cases ;;
    *)
        echo "usage: helpers-test.sh display|jack|wine"
        exit 2
        ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "every case passed"
