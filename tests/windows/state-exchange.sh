#!/usr/bin/env bash
# A project saved by the Linux build opens in the Windows build and the other way round: the
# Linux hosted tests' exchange test leaves its host state in a fresh folder, the Windows one
# (under Wine) loads it and leaves its own, the Linux one loads that; each also holds the other's
# settings document to its own, byte for byte (tests/hosted/HostedStateExchangeTest.cpp).
#   state-exchange.sh LINUX_HOSTED_TESTS WINDOWS_HOST_TESTS WINE_RUN
set -euo pipefail
linux_tests="$1" windows_tests="$2" wine_run="$3"

if [ ! -x "$linux_tests" ]; then
    echo "the Linux build's hosted tests are missing ($linux_tests): build the release preset first" >&2
    exit 1
fi

folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
export YSMER_STATE_EXCHANGE_DIR="$folder"
filter=--gtest_filter='HostedStateExchange.*'

"$linux_tests" "$filter"
# Wine sees the folder through its Z: drive, under the same path.
"$wine_run" "$windows_tests" "$filter"
"$linux_tests" "$filter"
for platform in linux windows; do
    [ -s "$folder/$platform.component" ] || { echo "no settings document from the $platform build" >&2; exit 1; }
done
cmp "$folder/linux.component" "$folder/windows.component"
echo "the settings document is the same from both builds, and each loads the other's"
