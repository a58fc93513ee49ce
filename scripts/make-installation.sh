#!/usr/bin/env bash
# Makes a complete installation in a directory, for tests and the demo:
# both roots with their layout, the main INI file, vd.ini, debug.ini, sms.ini,
# a registry file of the installation's own with VD_INI and the global
# variables, and every program under its installation name (stand-ins for the
# sub-daemons and the queue tool, this project's own programs).
#
#   make-installation.sh DIR [options]
#     --bin DIR          build output with the programs (default: build/bin)
#     --version MODE     [SETUP] version of vd.ini (default: server; "" for none)
#     --on LIST          comma-separated jobs switched on (cronel, db, qm, rmi,
#                        sms, stpd, passd, ctrl), "all" or "none" (default:
#                        all); the others are written "off"
#     --db-type TYPE     [Params] gv_db_type (default: OpenAccess; "" for none)
#     --sms-ini-size N   size of sms.ini in bytes (default: 200; -1: no file)
#     --no-java          no Java runtime: [PATHES] vd_java_bindir names an
#                        empty directory
#     --trace N          debug.ini [Tracing] VD_MAIN (default: none)
#     --auto-reload N    [DAEMON] auto_reload (default: 1)
#     --qm-busy N        the stand-in queue tool answers "init" with 2 the
#                        first N times (default: 0)
#     -h, --help         this text
#
# It writes DIR/env.sh, which sets VD_REGISTRY, VD_EVENTLOG, VD_RUNDIR,
# VD_PIPEDIR and VD_QMTOOL_STATE for this installation; source it before
# running its programs. A refused invocation says why on standard error,
# ends with a non-zero status and makes nothing.
set -euo pipefail

usage() { sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; }
fail() {
  echo "make-installation: $*" >&2
  exit 2
}

case ${1-} in
  -h | --help) usage; exit 0 ;;
  '') fail "no installation directory given (see --help)" ;;
  -*) fail "the installation directory comes first, not option '$1' (see --help)" ;;
esac
dest=$1
shift
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$here/build/bin
version=server
on=all
dbtype=OpenAccess
smssize=200
java=yes
trace=
autoreload=1
qmbusy=0

# The value of option $1, which must be there ($2 is the count of words left).
value() {
  [ "$2" -ge 2 ] || fail "option $1 needs a value"
}
number() {  # option, value, pattern of the allowed numbers, what they are
  [[ $2 =~ $3 ]] || fail "option $1 needs $4, not '$2'"
}
while [ $# -gt 0 ]; do
  case $1 in
    --bin) value "$1" $#; bin=$2; shift 2 ;;
    --version) value "$1" $#; version=$2; shift 2 ;;
    --on) value "$1" $#; on=$2; shift 2 ;;
    --db-type) value "$1" $#; dbtype=$2; shift 2 ;;
    --sms-ini-size)
      value "$1" $#
      number "$1" "$2" '^(-1|[0-9]{1,9})$' "a size in bytes or -1"
      smssize=$2; shift 2 ;;
    --no-java) java=no; shift ;;
    --trace)
      value "$1" $#
      number "$1" "$2" '^[0-9]{1,6}$' "a trace level (a number)"
      trace=$2; shift 2 ;;
    --auto-reload)
      value "$1" $#
      number "$1" "$2" '^-?[0-9]{1,6}$' "a number"
      autoreload=$2; shift 2 ;;
    --qm-busy)
      value "$1" $#
      number "$1" "$2" '^[0-9]{1,6}$' "a count"
      qmbusy=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) fail "unknown option '$1' (see --help)" ;;
  esac
done

jobs=(cronel db qm rmi sms stpd passd ctrl)
[ -n "$on" ] || fail "option --on needs a job list, \"all\" or \"none\""
IFS=, read -r -a onlist <<<"$on"
[ "${on: -1}" != , ] || fail "empty job name in --on '$on'"
for j in "${onlist[@]}"; do
  case " ${jobs[*]} all none " in
    *" $j "*) ;;
    *) fail "unknown job '$j' in --on (jobs: ${jobs[*]}, or all, none)" ;;
  esac
done

for p in vd_main vd_reg vd_kill tlist dummy standin qmtool; do
  [ -x "$bin/$p" ] || { echo "make-installation: $bin/$p is missing (build first)" >&2; exit 1; }
done

mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
ro=$dest/ro/
rw=$dest/rw/
varda=${ro}bin/varda/
mkdir -p "${varda}" "${ro}bin/db" "${ro}bin/sms" "${ro}bin/gui" \
  "${rw}var/ini" "${rw}var/work" "${rw}var/log/lgc" "${rw}var/tmp" "${rw}var/glbv" \
  "$dest/run" "$dest/pipes" "$dest/java/bin"

# Programs. Copies, not links: processes are found by their image names.
install -m 0755 "$bin/vd_main" "${varda}vd_main.exe"
install -m 0755 "$bin/vd_kill" "${varda}vd_kill.exe"
install -m 0755 "$bin/tlist" "${varda}tlist.exe"
install -m 0755 "$bin/dummy" "${varda}dummy"
install -m 0755 "$bin/vd_reg" "${varda}vd_reg"
# The service tools, once they are built.
for p in net sc vd_list; do
  if [ -x "$bin/$p" ]; then install -m 0755 "$bin/$p" "${varda}$p"; fi
done
lib=$(dirname "$bin")/lib/libvd_common.so
if [ -f "$lib" ]; then install -m 0755 "$lib" "${varda}libvd_common.so"; fi
for p in vd_cronel.exe vd_qm_main.exe vd_ctrld_main.exe vd_startup.exe vd_startup vd_postgres; do
  install -m 0755 "$bin/standin" "${varda}$p"
done
# The queue tool is named with and without .exe: the Unix command lines
# call it without.
install -m 0755 "$bin/qmtool" "${varda}vd_qm.exe"
install -m 0755 "$bin/qmtool" "${varda}vd_qm"
install -m 0755 "$bin/standin" "${ro}bin/db/vd_db_main.exe"
for p in vd_sms_main.exe vd_stpd_main.exe vd_passd.exe; do
  install -m 0755 "$bin/standin" "${ro}bin/sms/$p"
done
printf 'stand-in GUI server archive\n' >"${ro}bin/gui/vd_rmigui.jar"
# The GUI server's Java program: answers -version, else becomes the stand-in.
javabin=$dest/java/bin/
if [ "$java" = yes ]; then
  install -m 0755 "$bin/standin" "${javabin}java.standin"
  cat >"${javabin}java" <<'JAVA'
#!/bin/sh
if [ "$1" = "-version" ]; then echo 'openjdk version "17" (stand-in)' >&2; exit 0; fi
exec "$0.standin" "$@"
JAVA
  chmod 0755 "${javabin}java"
fi

# INI files.
mainini=$dest/varda.ini
cat >"$mainini" <<INI
[PATHES]
gv_ro=${ro}
gv_rw=${rw}
INI

switch() {
  case ",$on," in
    *",all,"*) echo on ;;
    *",$1,"*) echo on ;;
    *) echo off ;;
  esac
}
{
  echo "[SETUP]"
  [ -n "$version" ] && echo "version=$version"
  echo
  echo "[SERVER]"
  echo "name=localhost"
  echo
  echo "[Params]"
  [ -n "$dbtype" ] && echo "gv_db_type=$dbtype"
  echo
  echo "[PATHES]"
  echo "vd_java_bindir=${javabin}"
  echo
  echo "[JAVA]"
  echo "java_interpreter=${javabin}java"
  echo "java_exit_on_fail=yes"
  echo
  echo "[DAEMON]"
  echo "auto_reload=$autoreload"
  for j in "${jobs[@]}"; do
    echo "$j=$(switch "$j")"
  done
} >"${rw}var/ini/vd.ini"

{
  echo "[Tracing]"
  [ -n "$trace" ] && echo "VD_MAIN=$trace"
} >"${rw}var/ini/debug.ini"
if [ "$smssize" -ge 0 ]; then
  head -c "$smssize" /dev/zero | tr '\0' '#' >"${rw}var/ini/sms.ini"
fi
: >"${rw}var/ini/rezidiv.ini"
: >"${rw}var/ini/odbc.ini"

# Registry of this installation.
registry=$dest/registry.db
rm -f "$registry"
reg() { VD_REGISTRY=$registry "$bin/vd_reg" "$@" >/dev/null; }
reg add 'HKLM\Software\Orvane Systems\varda' /v VD_INI /t REG_SZ /d "$mainini" /f
glbv=(gv_ro_bin "${varda}" gv_rw_glbv "${rw}var/glbv/" gv_rw_tmp "${rw}var/tmp/"
  gv_prot "${rw}var/log/prot.log")
for ((i = 0; i < ${#glbv[@]}; i += 2)); do
  reg add "HKLM\\SOFTWARE\\Orvane Systems\\varda\\GLBV\\${glbv[i]}" /ve /t REG_SZ /d "${glbv[i + 1]}" /f
done

# The stand-in queue tool's state: how many "init" calls still answer 2.
qmstate=${rw}var/tmp/qmtool.state
echo "$qmbusy" >"$qmstate"

cat >"$dest/env.sh" <<ENV
# Environment of the installation in $dest.
export VD_REGISTRY='$registry'
export VD_EVENTLOG='${rw}var/log/eventlog.txt'
export VD_RUNDIR='$dest/run'
export VD_PIPEDIR='$dest/pipes'
# The stand-in queue tool (vd_qm, vd_qm.exe) counts its busy answers to
# "init" down in this file and logs its calls to the same name + ".log".
export VD_QMTOOL_STATE='$qmstate'
# The stand-in sub-daemons read their options from the environment too,
# blank-separated: VD_STANDIN_OPTS for every stand-in, and
# VD_STANDIN_OPTS_<NAME> for the one whose program name is NAME in upper
# case with every character but letters and digits as '_' (vd_cronel.exe:
# VD_STANDIN_OPTS_VD_CRONEL_EXE). The options:
#   --standin-exit-after=SECONDS  end by itself after SECONDS
#   --standin-exit-code=N         exit status N, at once or after that time
#   --standin-ignore-term         ignore SIGTERM (only SIGKILL ends it)
#   --standin-log=FILE            append one line at start: name, pid, cwd, args
# for example: export VD_STANDIN_OPTS_VD_CRONEL_EXE='--standin-exit-after=2'
ENV
echo "$dest"
