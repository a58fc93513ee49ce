#!/usr/bin/env bash
# The Windows build and its tests: configures build-win with the mingw-w64
# toolchain (warnings as errors), builds the DLL, the programs and the tests,
# and runs the tests with CTest under Wine (the toolchain makes wine the
# emulator of every Windows program). Fails on any failure.
#
# The tests write the registry of the Wine prefix they run in: they get a
# prefix of their own, build-win/wineprefix (or $VD_WINEPREFIX), never
# ~/.wine. The service end-to-end test makes yet another one for itself.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix wine wineserver; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "test-windows: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

jobs=$(nproc 2>/dev/null || echo 2)
dir=build-win
cmake -S . -B "$dir" --toolchain cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$jobs"

export WINEPREFIX=${VD_WINEPREFIX:-$PWD/$dir/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko prompt in a new prefix
mkdir -p "$WINEPREFIX"
# One server for the whole run: without it every test program would start
# and end the prefix's server and services again. Ended on every path.
trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true' EXIT
timeout 300 wine wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p
timeout 120 wine wineboot </dev/null >/dev/null 2>&1
(cd "$dir" && ctest --output-on-failure -j"$jobs")
echo "test-windows: the Windows build passes its tests under Wine"
