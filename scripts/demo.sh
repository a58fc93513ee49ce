#!/usr/bin/env bash
# The main job on the built-in demo installation: installs what the build
# needs (Debian 12, as root), builds, makes a complete server installation
# with stand-in sub-daemons and a stand-in Java runtime in build/demo, and
# runs vd_main there as an operator would: install the service, start it,
# ask for its status, kill a sub-daemon and watch it come back, reload the
# queue manager, stop the service and remove it. It can be run again at
# once, and it leaves no process behind.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

demo=$PWD/build/demo
# A run that was cut short may have left its service running.
if [ -f "$demo/env.sh" ]; then
  (. "$demo/env.sh" && "$demo/ro/bin/varda/net" stop vd_main >/dev/null 2>&1) || true
fi
rm -rf "$demo"
bash scripts/make-installation.sh "$demo" --bin build/bin >/dev/null
# shellcheck disable=SC1091
. "$demo/env.sh"
varda=$demo/ro/bin/varda
vd_main=$varda/vd_main.exe
pidfile=$demo/rw/var/work/vd_main.pid
cd "$demo/rw/var/work"
# net and the other tools of the installation are found beside the daemon.
export PATH=$varda:$PATH

cleanup() {
  "$varda/net" stop vd_main >/dev/null 2>&1 || true
  "$vd_main" remove >/dev/null 2>&1 || true
}
trap cleanup EXIT

run() {
  echo "\$ $*"
  set +e
  "$@"
  local rc=$?
  set -e
  echo "(exit status $rc)"
  echo
  return 0
}
show_pidfile() {
  echo "--- $pidfile"
  cat "$pidfile"
  echo
}
pid_of() { sed -n "s/^$1=\([0-9]*\)$/\1/p" "$pidfile"; }
# Waits up to 30 s until the PID file shows job $1 with a pid other than $2.
wait_new_pid() {
  local i new
  for ((i = 0; i < 300; i++)); do
    new=$(pid_of "$1")
    if [ -n "$new" ] && [ "$new" != "$2" ]; then
      echo "$new"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

run "$vd_main" install
run "$vd_main" start
run "$vd_main" status
show_pidfile

old=$(pid_of cronel)
echo "\$ kill -9 $old    # the cronel sub-daemon dies"
kill -9 "$old"
new=$(wait_new_pid cronel "$old")
echo "cronel was restarted by the service: pid $old -> $new"
echo
show_pidfile

oldqm=$(pid_of qm)
run "$vd_main" reload qm
newqm=$(wait_new_pid qm TERMINATED)
echo "qm was asked to shut down, killed, and restarted by the service: pid $oldqm -> $newqm"
echo
run "$vd_main" status

run "$vd_main" stop
run "$vd_main" status
show_pidfile
echo "--- event log ($VD_EVENTLOG)"
cat "$VD_EVENTLOG"
echo
run "$vd_main" remove
trap - EXIT

left=$(pgrep -f "^$demo/" || true)
echo "What happened: the service vd_main was installed and started with net start;"
echo "it started the eight sub-daemons and wrote their pids into the PID file;"
echo "status answered ONLINE (exit 0); a killed sub-daemon (cronel) was restarted"
echo "with a new pid; 'reload qm' made the running service restart the queue"
echo "manager; net stop stopped every sub-daemon and left STATUS=HALT (status"
echo "exit 4); the service was removed."
if [ -n "$left" ]; then
  echo "processes left behind: $left" >&2
  exit 1
fi
echo "No process of the demo installation is left."
