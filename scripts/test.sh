#!/usr/bin/env bash
# Installs what the build needs (Debian 12, as root), builds the normal and the
# sanitizer configuration, runs every test in both, then builds for Windows
# and runs the Windows tests under Wine. Fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
run_config() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

echo "== normal build"
run_config build
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_config build-asan -DVD_SANITIZE=ON -DVD_BUILD_BENCH=OFF
echo "== Windows build (mingw-w64) and its tests under Wine"
bash scripts/test-windows.sh
echo "== fuzz targets, a short run each on their corpus"
bash scripts/fuzz.sh "${VD_CI_FUZZ_SECONDS:-20}"
