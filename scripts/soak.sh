#!/usr/bin/env bash
# Long runs that do not belong in CI: the service against a queue tool that
# never gets ready (every "init" answers 2), which takes a little over three
# minutes by design, and a sub-daemon that ends at once, restarted for a
# while with the service's descriptors, memory and children watched.
#   scripts/soak.sh [BUILD_BIN] [RESTART_SECONDS]
# Ends 0 when every check holds; leaves no process behind.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/bin}
seconds=${2:-120}
work=$(mktemp -d /tmp/vdsoakXXXXXX)
inst=$work/inst
fail=0

cleanup() {
  if [ -f "$inst/env.sh" ]; then
    (. "$inst/env.sh" && "$inst/ro/bin/varda/net" stop vd_main >/dev/null 2>&1) || true
  fi
  pkill -KILL -f "^$inst/" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

check() {
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi
}

service_pid() { sed -n 's/^main=//p' "$inst/rw/var/work/vd_main.pid" | tail -n 1; }
# Anonymous memory of a process in kB: what a leak would grow. (Its private
# total also holds library pages, which count as private only while no
# other process maps them, so it moves as stand-ins come and go.)
anon_kb() { awk '/^Anonymous/ {print $2}' "/proc/$1/smaps_rollup"; }

# 1. A queue tool that keeps answering 2.
bash scripts/make-installation.sh "$inst" --bin "$bin" --on qm,rmi,ctrl --trace 2 \
  --qm-busy 100000 >/dev/null
(
  . "$inst/env.sh"
  cd "$inst/rw/var/work"
  vd=$inst/ro/bin/varda/vd_main.exe
  $vd install >/dev/null 2>&1
  echo "starting with a queue tool that never gets ready (about 3 minutes)..."
  # net follows the start until the service runs; the PID file must say so.
  $vd start >/dev/null 2>&1 || true
  for ((i = 0; i < 300; i++)); do
    grep -q '^STATUS=ONLINE' vd_main.pid 2>/dev/null && break
    sleep 1
  done
)
trace=$inst/rw/var/log/lgc/vd_main_service.lgc
check "181 runs of the queue initialisation" \
  "[ \"\$(grep -c \"vd_qm init qu_all 20  >/dev/null 2>&1' RETURNED 2.\" \"$trace\")\" = 181 ]"
check "the FAILED line and the start goes on" \
  "grep -q \"FAILED: 2. >> SLEEP 4s TO LET IPC CALM DOWN\" \"$trace\" && grep -q 'STATUS=ONLINE' \"$inst/rw/var/work/vd_main.pid\""
(. "$inst/env.sh" && cd "$inst/rw/var/work" && "$inst/ro/bin/varda/vd_main.exe" stop >/dev/null 2>&1 &&
  "$inst/ro/bin/varda/vd_main.exe" remove >/dev/null 2>&1) || true
pkill -KILL -f "^$inst/" 2>/dev/null || true
rm -rf "$inst"

# 2. A sub-daemon that ends at once, restarted for a while.
bash scripts/make-installation.sh "$inst" --bin "$bin" --on ctrl >/dev/null
. "$inst/env.sh"
cd "$inst/rw/var/work"
vd=$inst/ro/bin/varda/vd_main.exe
$vd install >/dev/null 2>&1
VD_STANDIN_OPTS_VD_CTRLD_MAIN_EXE=--standin-exit-after=0.05 $vd start >/dev/null
sleep 5
pid=$(service_pid)
fds0=$(ls "/proc/$pid/fd" | wc -l)
uss0=$(anon_kb "$pid")
restarts0=$(grep -c 'ctrl restarted with pid' "$inst/rw/var/log/lgc/vd_main_service.lgc")
echo "restarting a sub-daemon that ends at once for $seconds s..."
sleep "$seconds"
fds1=$(ls "/proc/$pid/fd" | wc -l)
uss1=$(anon_kb "$pid")
restarts1=$(grep -c 'ctrl restarted with pid' "$inst/rw/var/log/lgc/vd_main_service.lgc")
children=$(ps -o stat= --ppid "$pid" | grep -c Z || true)
echo "restarts: $((restarts1 - restarts0)); descriptors $fds0 -> $fds1; anonymous kB $uss0 -> $uss1; zombies $children"
check "restarted about once a second" "[ $((restarts1 - restarts0)) -ge $((seconds / 2)) ]"
check "descriptors flat" "[ $fds0 -eq $fds1 ]"
check "memory flat (within 64 kB)" "[ $((uss1 - uss0)) -le 64 ]"
# The one that has just ended waits for the loop's next turn.
check "no zombies but the one being restarted" "[ $children -le 1 ]"
$vd stop >/dev/null
$vd remove >/dev/null
exit $fail
