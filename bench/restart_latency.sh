#!/bin/bash
# Restart latency: the time from the end of a supervised process to its
# replacement running, for vd_main and, in the same run and measured the same
# way, for runit's runsv and for supervisord supervising the same stand-in.
#
#   bench/restart_latency.sh [ROUNDS] [PAUSE_S]     (defaults 30 and 1.2)
#
# Cases:
#   vd_main client   --version client --on ctrl: the control daemon alone
#   vd_main server   --on cronel: every restart loads the configuration
#                    again, which on a server runs the Java check
#                    ("java -version" through the shell). The daemon's PATH
#                    puts /usr/bin and /bin before the installation's Java
#                    directory, so on a host with a JDK that is the real JVM;
#                    then the case runs twice: as it is, and with the
#                    host's java hidden by the installation's stand-in in a
#                    mount namespace of the service's own (root, unshare).
#   runsv            run is the stand-in itself (runsv executes it directly,
#                    as vd_main does)
#   runsv + sh       run is "#!/bin/sh / exec stand-in", as runit services
#                    are usually written
#   supervisord      one program, the stand-in, default settings but
#                    autorestart=true
#
# Method: the stand-in appends "<name> pid=<pid> ..." to --standin-log at
# start; here that log is a FIFO this script holds open. A round waits
# PAUSE_S (every supervisor here holds back a restart within 1 s of the
# previous one: vd_main sleeps 1 s after a restart, runsv when the service
# ran for less than 1 s), reads the clock, kills the running stand-in with
# SIGKILL and blocks on the FIFO until the replacement's line arrives, then
# reads the clock again. Both reads are bash's $EPOCHREALTIME, without a
# fork. Figures: median, p90 (nearest rank), min and max in ms, and each
# median over runsv's and supervisord's.
#
# runit and supervisor are installed from Debian when missing (as root;
# never in CI). Every process started here is ended on the way out.
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

ROUNDS=${1:-30}
PAUSE=${2:-1.2}
[[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || bench_die "ROUNDS must be a positive number"

bench_setup
bench_need_packages runit:runsv supervisor:supervisord
bench_runit_copy

FD=
FIFO=
# Opens the FIFO a case's stand-ins log to, read and write, so neither this
# script nor a stand-in blocks on the open and no EOF is ever seen.
open_log() {
  FIFO=$WORK/$1.fifo
  mkfifo "$FIFO" || bench_die "mkfifo $FIFO"
  exec {FD}<>"$FIFO"
}

close_log() { exec {FD}<&-; }

# NEXT_PID: the pid in the next start line, waiting up to $1 s; fails on a
# time-out. No subshell: the clock is read right after it returns.
NEXT_PID=
next_pid() {
  local line
  NEXT_PID=
  read -r -t "$1" -u "$FD" line || return 1
  [[ $line =~ \ pid=([0-9]+) ]] || return 1
  NEXT_PID=${BASH_REMATCH[1]}
}

# measure CASE PID: ROUNDS kills of the running stand-in, one latency in us
# a line into $WORK/CASE.us; LAST_PID is the pid running at the end.
# Another installation's stop on this host kills stand-ins of the same name
# (its look-ups go by image name): a round whose process was ended from
# outside is not counted but repeated, and DISTURBED[CASE] counts them.
LAST_PID=
declare -A DISTURBED
measure() {
  local case=$1 pid=$2 r=0 t0 t1 stray
  DISTURBED[$case]=0
  : >"$WORK/$case.us"
  while ((r < ROUNDS)); do
    sleep "$PAUSE"
    # A start nobody here caused: the supervisor may still be in its pause
    # after it, so the round waits once more.
    if read -r -t 0 -u "$FD"; then
      while read -r -t 0 -u "$FD" && read -r -u "$FD" stray; do
        echo "# $case: a start this script did not cause: $stray" >&2
        [[ $stray =~ \ pid=([0-9]+) ]] && pid=${BASH_REMATCH[1]}
        DISTURBED[$case]=$((DISTURBED[$case] + 1))
      done
      continue
    fi
    t0=${EPOCHREALTIME/[.,]/}
    if ! kill -KILL "$pid" 2>/dev/null; then
      echo "# $case: pid $pid ended before the kill; round repeated" >&2
      DISTURBED[$case]=$((DISTURBED[$case] + 1))
      next_pid 30 || bench_die "$case: no replacement within 30 s"
      pid=$NEXT_PID
      continue
    fi
    next_pid 30 || bench_die "$case: no replacement within 30 s (round $r)"
    t1=${EPOCHREALTIME/[.,]/}
    echo $((t1 - t0)) >>"$WORK/$case.us"
    pid=$NEXT_PID
    r=$((r + 1))
  done
  LAST_PID=$pid
}

declare -A MEDIAN P90 MIN MAX LABEL MEM_BEFORE MEM_AFTER
CASES=()

record() {
  local stats
  stats=$(bench_stats_ms <"$WORK/$1.us")
  read -r "MEDIAN[$1]" "P90[$1]" "MIN[$1]" "MAX[$1]" <<<"$stats"
  CASES+=("$1")
  LABEL[$1]=$2
}

vd_case() {
  local case=$1 label=$2 job=$3 pid svc last
  shift 3
  bench_vd_make "$case" "$@"
  open_log "$case"
  bench_vd_start "$case" VD_STANDIN_OPTS="--standin-log=$FIFO"
  next_pid 30 || bench_die "$case: the $job stand-in did not start"
  pid=$NEXT_PID
  sleep 1
  svc=$(bench_vd_pid "$case" main)
  [ -n "$svc" ] || bench_die "$case: no main pid in the PID file"
  MEM_BEFORE[$case]="$(bench_mem_kb "$svc") $(bench_fds_threads "$svc")"
  measure "$case" "$pid"
  last=$LAST_PID
  sleep 1.5
  MEM_AFTER[$case]="$(bench_mem_kb "$svc") $(bench_fds_threads "$svc")"
  [ "$(bench_vd_pid "$case" "$job")" = "$last" ] ||
    echo "# $case: the PID file does not show the last $job pid $last" >&2
  bench_vd_kill "$case"
  close_log
  record "$case" "$label"
}

runsv_case() {
  local case=$1 label=$2 form=$3 sv
  bench_runit_service "$WORK/$case/standin" "$form"
  open_log "$case"
  VD_STANDIN_OPTS="--standin-log=$FIFO" "$WORK/bin/runsv" "$WORK/$case/standin" \
    >"$WORK/$case.log" 2>&1 &
  sv=$!
  OTHER_PIDS+=("$sv")
  next_pid 30 || bench_die "$case: the stand-in did not start under runsv"
  measure "$case" "$NEXT_PID"
  kill -KILL "$sv" "$LAST_PID" 2>/dev/null
  wait "$sv" 2>/dev/null
  close_log
  record "$case" "$label"
}

supervisord_case() {
  local case=$1 label=$2
  open_log "$case"
  VD_STANDIN_OPTS="--standin-log=$FIFO" bench_supervisord_start "$WORK/$case" standin
  next_pid 30 || bench_die "$case: the stand-in did not start under supervisord"
  measure "$case" "$NEXT_PID"
  kill -TERM "${SUPERVISORD_PIDS[-1]}"
  wait "${SUPERVISORD_PIDS[-1]}" 2>/dev/null
  close_log
  record "$case" "$label"
}

bench_warn_foreign
bench_note "restart latency: $ROUNDS rounds per case, a kill every $PAUSE s + latency;" \
  "machine: $(bench_machine)"
vd_case vd_client "vd_main client (ctrl)" ctrl --version client --on ctrl
VD_CASES=(vd_client vd_server)
if HOST_JAVA=$(bench_host_java); then
  bench_note "the daemon's Java check finds the host's $HOST_JAVA first on its PATH;" \
    "vd_server_sj hides it in a mount namespace of its own, so the stand-in answers"
  vd_case vd_server "vd_main server (cronel, host JVM)" cronel --on cronel
  BENCH_VD_WRAP=(bench_without_host_java vd_server_sj)
  vd_case vd_server_sj "vd_main server (cronel, stand-in java)" cronel --on cronel
  # shellcheck disable=SC2034 # read by bench_vd_start
  BENCH_VD_WRAP=()
  VD_CASES+=(vd_server_sj)
else
  vd_case vd_server "vd_main server (cronel, stand-in java)" cronel --on cronel
fi
runsv_case runsv "runsv (run = stand-in)" direct
runsv_case runsv_sh "runsv (run = sh script)" script
supervisord_case supervisord "supervisord (4.x, defaults)"

echo
printf '%-38s %8s %8s %8s %8s %10s %10s %9s\n' "supervisor (kill -9 -> replacement)" \
  median_ms p90_ms min_ms max_ms "med/runsv" "med/superv" disturbed
for c in "${CASES[@]}"; do
  printf '%-38s %8s %8s %8s %8s %10s %10s %9s\n' "${LABEL[$c]}" "${MEDIAN[$c]}" "${P90[$c]}" \
    "${MIN[$c]}" "${MAX[$c]}" "$(bench_ratio "${MEDIAN[$c]}" "${MEDIAN[runsv]}")" \
    "$(bench_ratio "${MEDIAN[$c]}" "${MEDIAN[supervisord]}")" "${DISTURBED[$c]}"
done
echo
printf '%-38s %28s %28s\n' "vd_main service, before and after" "USS PSS RSS kB, fds threads" \
  "USS PSS RSS kB, fds threads"
for c in "${VD_CASES[@]}"; do
  printf '%-38s %28s %28s\n' "${LABEL[$c]}" "${MEM_BEFORE[$c]}" "${MEM_AFTER[$c]}"
done
bench_note "at the end: load average $(cut -d' ' -f1-3 /proc/loadavg)"
