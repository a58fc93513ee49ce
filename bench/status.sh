#!/bin/bash
# Status: the time of one "vd_main status" on a host with EXTRA further
# processes, beside one "vd_kill list" (the status makes nine look-ups, one
# per job and one for the service, so the target is at most nine times one
# listing) and "supervisorctl status" for eight programs, in one run.
#
#   bench/status.sh [EXTRA] [RUNS]      (defaults 1000 and 20)
#
# The service runs a server installation with all eight sub-daemons; the
# EXTRA processes are "sleep 3600", started here and all killed on the way
# out. hyperfine measures when it is installed (Debian package hyperfine;
# -N, 3 warm-ups, RUNS runs), else a loop reads $EPOCHREALTIME around RUNS
# runs after one warm-up. Figures: mean (and standard deviation) per run
# in ms, and the ratios.
#
# A server's status loads the configuration first, Java check included:
# the daemon's PATH puts /usr/bin and /bin before the installation's Java
# directory, so on a host with a JDK each status starts a real JVM. There
# the status is measured twice: as it is, and in a mount namespace where
# the installation's stand-in is bound over the host's java (root, unshare).
#
# supervisor is installed from Debian when missing (as root; never in CI).
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

EXTRA=${1:-1000}
RUNS=${2:-20}
[[ $EXTRA =~ ^[0-9]+$ ]] || bench_die "EXTRA must be a number"
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || bench_die "RUNS must be a positive number"
JOBS=(cronel db qm rmi sms stpd passd ctrl)

bench_setup
bench_need_packages supervisor:supervisorctl supervisor:supervisord
bench_warn_foreign

bench_vd_make vd
bench_vd_start vd VD_STANDIN_OPTS="--standin-log=$WORK/vd.starts"
VARDA=$WORK/vd/ro/bin/varda
bench_supervisord_start "$WORK/supervisord" "${JOBS[@]}"
SV_CONF=$WORK/supervisord/supervisord.conf

for ((i = 0; i < EXTRA; i++)); do
  sleep 3600 &
  OTHER_PIDS+=($!)
done

# Both supervisors have everything up: status 0 from each (supervisord
# calls a program running after 1 s).
for ((i = 0; i < 100; i++)); do
  bench_vd_run vd vd_main.exe status >/dev/null 2>&1 && VD_UP=1 || VD_UP=0
  supervisorctl -c "$SV_CONF" status >/dev/null 2>&1 && SV_UP=1 || SV_UP=0
  ((VD_UP && SV_UP)) && break
  sleep 0.2
done
((VD_UP)) || bench_die "vd_main status does not answer ONLINE (exit 0)"
((SV_UP)) || bench_die "supervisorctl status does not show eight programs running"

# The commands, run from the installation's work directory with its
# environment (supervisorctl needs neither and is not changed by them).
declare -A CMD LABEL
NAMES=(status listing supervisorctl)
CMD[status]="$VARDA/vd_main.exe status"
CMD[listing]="$VARDA/vd_kill.exe list"
CMD[supervisorctl]="supervisorctl -c $SV_CONF status"
LABEL[status]="vd_main status"
LABEL[listing]="vd_kill list (one)"
LABEL[supervisorctl]="supervisorctl status (8)"
# Without a debug.ini [Tracing] VD_MAIN entry a command line traces at
# level 3 into var/log/lgc/vd_main.lgc, and the status traces every line of
# every listing there, opening and closing the file for each. status_t1 is
# the status with VD_MAIN=1 written into debug.ini for its runs alone (the
# service reads the file only when it loads its configuration again).
# status_sj runs with the host's java hidden (see above).
JAVA_WRAP=()
if HOST_JAVA=$(bench_host_java); then
  NAMES+=(status_sj)
  JAVA_WRAP=(bench_without_host_java vd)
  LABEL[status]="vd_main status (host JVM)"
  LABEL[status_sj]="vd_main status (stand-in java)"
  LABEL[status_t1]="  ... and file trace level 1"
  bench_note "the status's Java check finds the host's $HOST_JAVA first on its PATH;" \
    "status_sj hides it in a mount namespace of its own, so the stand-in answers"
else
  LABEL[status_t1]="vd_main status, file trace level 1"
fi
NAMES+=(status_t1)
CMD[status_sj]=${CMD[status]}
CMD[status_t1]=${CMD[status]}
DEBUG_INI=$WORK/vd/rw/var/ini/debug.ini
TRACE_LOG=$WORK/vd/rw/var/log/lgc/vd_main.lgc

# "mean_ms stddev_ms" of RUNS runs of $1 (a name).
declare -A MEAN SD
measure() {
  local name=$1 wrap=() csv=$WORK/$1.csv
  case $name in status_sj | status_t1) wrap=("${JAVA_WRAP[@]}") ;; esac
  if [ "$name" = status_t1 ]; then
    cp "$DEBUG_INI" "$DEBUG_INI.saved"
    printf '[Tracing]\nVD_MAIN=1\n' >"$DEBUG_INI"
  fi
  if command -v hyperfine >/dev/null; then
    # -i: a run that does not end with 0 still counts (another installation
    # on the host may have a sub-daemon down for a moment); see the end.
    bench_vd_run vd "${wrap[@]}" hyperfine -N -i --warmup 3 --runs "$RUNS" --style none \
      --export-csv "$csv" "${CMD[$name]}" >"$WORK/$name.hyperfine" 2>&1 ||
      bench_die "hyperfine failed for ${LABEL[$name]} (see $WORK/$name.hyperfine)"
    read -r "MEAN[$name]" "SD[$name]" < <(awk -F, 'NR == 2 { printf "%.2f %.2f\n", $2 * 1000, $3 * 1000 }' "$csv")
  else
    # shellcheck disable=SC2086,SC2016 # the command's words; the inner shell expands
    bench_vd_run vd "${wrap[@]}" bash -c '
      runs=$1; shift
      "$@" >/dev/null 2>&1
      t0=${EPOCHREALTIME/[.,]/}
      for ((r = 0; r < runs; r++)); do "$@" >/dev/null 2>&1; done
      t1=${EPOCHREALTIME/[.,]/}
      echo $((t1 - t0))' bash "$RUNS" ${CMD[$name]} >"$WORK/$name.loop" ||
      bench_die "the loop failed for ${LABEL[$name]}"
    MEAN[$name]=$(awk -v t="$(cat "$WORK/$name.loop")" -v n="$RUNS" 'BEGIN { printf "%.2f\n", t / n / 1000 }')
    SD[$name]=-
  fi
  [ "$name" = status_t1 ] && mv "$DEBUG_INI.saved" "$DEBUG_INI"
  return 0
}

PROCS=$(bench_vd_run vd vd_kill.exe list | wc -l)
TOOL=$(command -v hyperfine >/dev/null && echo "hyperfine $(hyperfine --version | awk '{print $2}')" ||
  echo "a shell loop")
bench_note "status: $PROCS processes on the host ($EXTRA of them started here), $RUNS runs each" \
  "with $TOOL; machine: $(bench_machine)"
for n in "${NAMES[@]}"; do measure "$n"; done
# The programs one status starts, each look-up being one of them.
if command -v strace >/dev/null; then
  bench_vd_run vd strace -f -e trace=execve -o "$WORK/status.strace" vd_main.exe status \
    >/dev/null 2>&1
fi
TRACE0=$(stat -c %s "$TRACE_LOG" 2>/dev/null || echo 0)
bench_vd_run vd vd_main.exe status >/dev/null 2>&1
STATUS_RC=$?
TRACE1=$(stat -c %s "$TRACE_LOG" 2>/dev/null || echo 0)

echo
printf '%-34s %10s %10s %12s %14s\n' "command" mean_ms sd_ms "/vd_kill list" "/supervisorctl"
for n in "${NAMES[@]}"; do
  printf '%-34s %10s %10s %12s %14s\n' "${LABEL[$n]}" "${MEAN[$n]}" "${SD[$n]}" \
    "$(bench_ratio "${MEAN[$n]}" "${MEAN[listing]}")" "$(bench_ratio "${MEAN[$n]}" "${MEAN[supervisorctl]}")"
done
echo
echo "exit status of vd_main status after the runs: $STATUS_RC (0: ONLINE)"
echo "trace log written by one vd_main status: $(((TRACE1 - TRACE0) / 1024)) kB;" \
  "$TRACE_LOG is $(($(stat -c %s "$TRACE_LOG") / 1024)) kB after the runs"
if [ -f "$WORK/status.strace" ]; then
  echo "programs one vd_main status starts (strace):"
  sed -n 's/^[0-9]* *execve("\([^"]*\)".*= 0$/\1/p' "$WORK/status.strace" | sort | uniq -c |
    sed 's/^/  /'
fi
bench_note "at the end: load average $(cut -d' ' -f1-3 /proc/loadavg)"
