#!/usr/bin/env bash
# Compiles every core and tool source for Windows (mingw-w64) with the
# project's warnings as errors, linking nothing: the core must stay free of
# POSIX assumptions so that only the Win32 backend (platform/win32/) is
# missing for a Windows build. Configures build-win-check. Fails on any
# error.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-windows: $tool is missing (package g++-mingw-w64-x86-64-posix)" >&2
    exit 1
  fi
done

jobs=$(nproc 2>/dev/null || echo 2)
dir=build-win-check
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVD_WINDOWS_COMPILE_ONLY=ON >/dev/null
cmake --build "$dir" -j"$jobs"
echo "check-windows: every core and tool source compiles for Windows"
