#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need (as root).
set -euo pipefail
# clang and its runtime: the fuzz targets (scripts/fuzz.sh); g++-mingw-w64-x86-64-posix,
# wine and wine64: the Windows build and its tests under Wine (scripts/test-windows.sh);
# googletest: its sources, built for Windows in that build.
packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libiniparser-dev procps clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix wine wine64 googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
