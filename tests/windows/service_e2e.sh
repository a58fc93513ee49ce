#!/usr/bin/env bash
# The service end to end under Wine, in a Wine prefix of its own:
#   service_e2e.sh BIN_DIR STANDIN_EXE
# BIN_DIR holds the Windows build's vd_main.exe, vd_kill.exe, tlist.exe and
# vd_common.dll; STANDIN_EXE is the stand-in sub-daemon. The test makes a
# minimal server installation in C:\varda (cronel and db switched on), records
# it in the prefix's registry with Wine's reg, installs the service with
# "vd_main.exe install", starts it with Wine's "net start vd_main", sees both
# stand-ins started, kills cronel with "vd_kill.exe PID" and sees it
# restarted, reads "vd_main.exe status" (exit 0, STATUS=ONLINE), stops the
# service with "net stop vd_main" (the service's process and both stand-ins
# gone, status 1, STATUS=OFFLINE main cronel db), removes it with
# "vd_main.exe remove", and ends the prefix's wineserver, so nothing of it
# is left running, whatever the outcome.
set -uo pipefail

bin=$1
standin=$2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko prompt in a new prefix
tmp=$(mktemp -d /tmp/vd_win_e2e.XXXXXX)
export WINEPREFIX=$tmp/prefix
wine=${VD_WINE:-wine}
failures=0

watchdog=
cleanup() {
  # The prefix's own wineserver: every Windows process of this test, the
  # service and its sub-daemons included, ends with it.
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$tmp"
  [ -z "$watchdog" ] || kill "$watchdog" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' INT TERM
# The test ends itself, cleaning up, well before the test runner's time-out
# would end it without a chance to: a persistent wineserver and a running
# service would outlive it.
(
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  sleep 240 &
  sleeper=$!
  wait "$sleeper" && echo "service_e2e: FAILED: no end after 240 s" && kill -TERM $$
) &
watchdog=$!

say() { echo "service_e2e: $*"; }
fail() {
  say "FAILED: $*"
  failures=$((failures + 1))
}
# Output of a Windows console program without its carriage returns, its
# errors in a file: a Windows process started on the way (the service, its
# sub-daemons) must not hold a pipe of ours open. Every call is bounded.
win() { timeout 120 "$wine" "$@" 2>>"$tmp/stderr.txt" </dev/null | tr -d '\r'; }

say "preparing the Wine prefix"
# The prefix is made, its server left to end; then a persistent server and
# the prefix's own services are started with no stream of ours. cleanup
# ends them.
mkdir -p "$WINEPREFIX"
boot() { timeout 120 "$wine" wineboot "$@" </dev/null >/dev/null 2>&1; }
boot -i || { say "FAILED: wineboot -i"; exit 1; }
wineserver -w
wineserver -p
boot || { say "FAILED: wineboot"; exit 1; }

# Installation: program root C:\varda\ro\, data root C:\varda\rw\.
root=$WINEPREFIX/drive_c/varda
ro='C:\varda\ro\'
rw='C:\varda\rw\'
varda=$root/ro/bin/varda
mkdir -p "$varda" "$root/ro/bin/db" "$root/rw/var/ini" "$root/rw/var/work" \
  "$root/rw/var/log/lgc" "$root/rw/var/tmp" "$root/rw/var/glbv"
for p in vd_main.exe vd_kill.exe tlist.exe vd_common.dll; do
  cp "$bin/$p" "$varda/$p" || { say "FAILED: $bin/$p is missing"; exit 1; }
done
cp "$standin" "$varda/vd_cronel.exe"
cp "$standin" "$root/ro/bin/db/vd_db_main.exe"
cp "$bin/vd_common.dll" "$root/ro/bin/db/"
crlf() { sed 's/$/\r/'; }
crlf >"$root/varda.ini" <<INI
[PATHES]
gv_ro=$ro
gv_rw=$rw
INI
crlf >"$root/rw/var/ini/vd.ini" <<INI
[SETUP]
version=server

[SERVER]
name=localhost

[Params]
gv_db_type=OpenAccess

[DAEMON]
auto_reload=1
cronel=on
db=on
qm=off
rmi=off
sms=off
stpd=off
passd=off
ctrl=off
INI
printf '[Tracing]\r\nVD_MAIN=3\r\n' >"$root/rw/var/ini/debug.ini"
head -c 200 /dev/zero | tr '\0' '#' >"$root/rw/var/ini/sms.ini"
: >"$root/rw/var/ini/rezidiv.ini"
: >"$root/rw/var/ini/odbc.ini"

reg() { win reg add "$@" /f >/dev/null; }
reg 'HKLM\Software\Orvane Systems\varda' /v VD_INI /t REG_SZ /d 'C:\varda\varda.ini'
reg 'HKLM\SOFTWARE\Orvane Systems\varda\GLBV\gv_ro_bin' /ve /t REG_SZ /d "${ro}bin\\varda\\"
reg 'HKLM\SOFTWARE\Orvane Systems\varda\GLBV\gv_rw_glbv' /ve /t REG_SZ /d "${rw}var\\glbv\\"
reg 'HKLM\SOFTWARE\Orvane Systems\varda\GLBV\gv_rw_tmp' /ve /t REG_SZ /d "${rw}var\\tmp\\"
reg 'HKLM\SOFTWARE\Orvane Systems\varda\GLBV\gv_prot' /ve /t REG_SZ /d "${rw}var\\log\\prot.log"

main='C:\varda\ro\bin\varda\vd_main.exe'
kill='C:\varda\ro\bin\varda\vd_kill.exe'
# The daemon's command line runs in its work directory, as on Linux.
cd "$root/rw/var/work" || exit 1

# Pids of the running processes whose image is $1, blank-separated.
pids() { win "$kill" list | awk -v img="$1" 'tolower($0) ~ tolower(img) {print $1}' | xargs; }
# Waits up to $2 seconds until pids "$1" gives something other than $3.
wait_pids() {
  local i
  for ((i = 0; i < $2 * 2; i++)); do
    got=$(pids "$1")
    [ -n "$got" ] && [ "$got" != "${3-}" ] && return 0
    sleep 0.5
  done
  return 1
}

say "vd_main.exe install"
out=$(win "$main" install)
rc=$?
echo "$out"
[ "$rc" -eq 0 ] || fail "install exited with $rc"
win reg query 'HKLM\SYSTEM\CurrentControlSet\Services\vd_main' /v ImagePath |
  grep -qiF "$main" || fail "the service's ImagePath is not $main"

say "net start vd_main"
out=$(win net start vd_main)
rc=$?
echo "$out"
[ "$rc" -eq 0 ] || fail "net start exited with $rc"

wait_pids vd_main.exe 30 || fail "no vd_main.exe process"
wait_pids vd_cronel.exe 60 || fail "vd_cronel.exe was not started"
wait_pids vd_db_main.exe 60 || fail "vd_db_main.exe was not started"
cronel=$(pids vd_cronel.exe)
say "running: vd_main.exe $(pids vd_main.exe), vd_cronel.exe $cronel, vd_db_main.exe $(pids vd_db_main.exe)"

say "vd_kill.exe $cronel (cronel)"
win "$kill" "$cronel"
if wait_pids vd_cronel.exe 90 "$cronel"; then
  say "cronel restarted as $(pids vd_cronel.exe)"
else
  fail "cronel was not restarted (pids now: '$(pids vd_cronel.exe)')"
fi

# The check runs the listing tools while the service may be restarting a
# job: give it the time of one supervision round to see everything up.
for ((i = 0; i < 30; i++)); do
  out=$(win "$main" status)
  rc=$?
  [ "$rc" -eq 0 ] && break
  sleep 1
done
echo "$out"
[ "$rc" -eq 0 ] || fail "status with everything up exited with $rc"
[ "$(tail -n 1 <<<"$out")" = "STATUS=ONLINE" ] || fail "status does not end with STATUS=ONLINE"

say "net stop vd_main"
out=$(win net stop vd_main)
rc=$?
echo "$out"
[ "$rc" -eq 0 ] || fail "net stop exited with $rc"
for ((i = 0; i < 30; i++)); do
  [ -z "$(pids vd_cronel.exe)$(pids vd_db_main.exe)" ] && break
  sleep 0.5
done
[ -z "$(pids vd_cronel.exe)$(pids vd_db_main.exe)" ] || fail "sub-daemons still run after the stop"

# The service's process ends once it has reported STOPPED.
for ((i = 0; i < 30; i++)); do
  [ -z "$(pids vd_main.exe)" ] && break
  sleep 0.5
done
[ -z "$(pids vd_main.exe)" ] || fail "vd_main.exe still runs after the stop"
# HALT (4) is kept for an installation with every job down, switched-off
# ones included; here the daemon and both jobs are missing: 1.
out=$(win "$main" status)
rc=$?
echo "$out"
[ "$rc" -eq 1 ] || fail "status after the stop exited with $rc, not 1"
[ "$(tail -n 1 <<<"$out")" = "STATUS=OFFLINE main cronel db " ] ||
  fail "status after the stop does not end with 'STATUS=OFFLINE main cronel db '"

say "vd_main.exe remove"
out=$(win "$main" remove)
rc=$?
echo "$out"
[ "$rc" -eq 0 ] || fail "remove exited with $rc"
win sc query vd_main
if win reg query 'HKLM\SYSTEM\CurrentControlSet\Services\vd_main' >/dev/null; then
  fail "the service is still recorded after remove"
fi

if [ "$failures" -ne 0 ]; then
  say "$failures failures; the daemon's trace:"
  tail -n 60 "$root/rw/var/log/lgc/"*.lgc 2>/dev/null
  exit 1
fi
say "passed"
