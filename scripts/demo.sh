#!/usr/bin/env bash
# The main job on the built-in demo installation: installs what the build
# needs (Debian 12, as root), builds, makes a complete installation with
# stand-in sub-daemons in build/demo, and runs vd_main there as an operator
# would. Commands whose machinery has not landed yet say so and end with 255.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

demo=$PWD/build/demo
rm -rf "$demo"
bash scripts/make-installation.sh "$demo" --bin build/bin >/dev/null
# shellcheck disable=SC1091
. "$demo/env.sh"
vd_main=$demo/ro/bin/varda/vd_main.exe
cd "$demo/rw/var/work"

run() {
  echo "\$ $*"
  set +e
  "$@"
  echo "(exit status $?)"
  set -e
  echo
}
run "$vd_main" help
run "$vd_main" stop -v 2
run "$vd_main" reload all
echo "--- last lines of $demo/rw/var/log/lgc/vd_main.lgc"
tail -n 5 "$demo/rw/var/log/lgc/vd_main.lgc"
echo
run "$demo/ro/bin/varda/vd_reg" query 'HKLM\Software\Orvane Systems\varda'
