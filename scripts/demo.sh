#!/usr/bin/env bash
# Builds vd_main and runs it as an operator would. For now it shows the
# command line's usage and the settings of an empty context.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v cmake >/dev/null || ! dpkg-query -W libsqlite3-dev libiniparser-dev >/dev/null 2>&1; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq build-essential cmake libgtest-dev \
    libgmock-dev libbenchmark-dev libsqlite3-dev sqlite3 libiniparser-dev procps
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vd_main >/dev/null
set +e
./build/bin/vd_main help
echo "exit status: $?"
