#!/bin/bash
# The idle service: what a supervisor costs while nothing happens, for the
# vd_main service with all eight sub-daemons running and, in the same run
# and the same window, runit (runsvdir and one runsv per service) and
# supervisord, each supervising eight stand-ins.
#
#   bench/idle.sh [WINDOW_S]      (default 60)
#
# (a) Wake-ups: the context switches (voluntary + nonvoluntary, summed over
#     every thread, from /proc/PID/task/*/status) of the supervisor
#     processes during the window, per minute. Each time a thread blocks
#     and is woken again counts one, so an idle wait that never returns
#     counts none. vd_main should wake once a minute, for its one-minute
#     wait; its threads are listed one by one.
# (b) Memory at the end of the window, from /proc/PID/smaps_rollup: USS
#     (Private_Clean + Private_Dirty), PSS, RSS and Anonymous, with the
#     USS at the start beside it to show growth. USS counts a shared
#     library's pages as private while no other process maps them
#     (libsqlite3 for vd_main), so it moves with what else runs on the
#     host; PSS and Anonymous do not.
# The stand-ins' start lines are counted during the window: a restart there
# (another installation's stop kills same-named sub-daemons host-wide) wakes
# the supervisor and is shown beside its figure.
#
# runit and supervisor are installed from Debian when missing (as root;
# never in CI). Every process started here is ended on the way out.
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

WINDOW=${1:-60}
[[ $WINDOW =~ ^[1-9][0-9]*$ ]] || bench_die "WINDOW_S must be a positive number of seconds"
JOBS=(cronel db qm rmi sms stpd passd ctrl)

bench_setup
bench_need_packages runit:runsv supervisor:supervisord
bench_runit_copy
bench_warn_foreign

starts() { wc -l <"$WORK/$1.starts" 2>/dev/null || echo 0; }

# Waits up to 30 s until $2 start lines are in $WORK/$1.starts.
await_starts() {
  local i
  for ((i = 0; i < 300; i++)); do
    (($(starts "$1") >= $2)) && return 0
    sleep 0.1
  done
  bench_die "$1: only $(starts "$1") of $2 programs started"
}

# vd_main: a server installation with every job on.
bench_vd_make vd
: >"$WORK/vd.starts"
bench_vd_start vd VD_STANDIN_OPTS="--standin-log=$WORK/vd.starts"
await_starts vd 8
VD_PID=$(bench_vd_pid vd main)
[ -n "$VD_PID" ] || bench_die "vd: no main pid in the PID file"
for j in "${JOBS[@]}"; do
  [ -n "$(bench_vd_pid vd "$j")" ] || bench_die "vd: job $j has no pid in the PID file"
done

# runit: one service directory per job, run = the stand-in.
mkdir -p "$WORK/runit"
for j in "${JOBS[@]}"; do bench_runit_service "$WORK/runit/$j" direct; done
: >"$WORK/runit.starts"
# shellcheck disable=SC2031 # for runsvdir alone, so it finds the copy of runsv
PATH=$WORK/bin:$PATH VD_STANDIN_OPTS="--standin-log=$WORK/runit.starts" \
  "$WORK/bin/runsvdir" "$WORK/runit" >/dev/null 2>&1 &
RUNSVDIR_PID=$!
OTHER_PIDS+=("$RUNSVDIR_PID")
await_starts runit 8

# supervisord: eight programs.
: >"$WORK/supervisord.starts"
VD_STANDIN_OPTS="--standin-log=$WORK/supervisord.starts" \
  bench_supervisord_start "$WORK/supervisord" "${JOBS[@]}"
# shellcheck disable=SC2153 # set by bench_supervisord_start
SUPERVISORD_PID=${SUPERVISORD_PIDS[-1]}
await_starts supervisord 8

# Let every start-up settle (supervisord counts a program as started after
# 1 s, vd_main sleeps after its last start) before the window opens.
sleep 3
RUNSV_PIDS=$(bench_children "$RUNSVDIR_PID")
[ "$(echo "$RUNSV_PIDS" | wc -w)" = 8 ] || bench_die "runsvdir does not run 8 runsv: $RUNSV_PIDS"

sum_ctxt() {
  local p n=0
  for p in "$@"; do n=$((n + $(bench_ctxt "$p"))); done
  echo "$n"
}

# "uss pss rss anon" in kB summed over the pids.
sum_mem() {
  local p
  for p in "$@"; do
    awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } /^Anonymous:/ { a = $2 }
         /^Private_(Clean|Dirty):/ { u += $2 }
         END { print u + 0, p + 0, r + 0, a + 0 }' "/proc/$p/smaps_rollup"
  done | awk '{ u += $1; p += $2; r += $3; a += $4 } END { print u + 0, p + 0, r + 0, a + 0 }'
}

declare -A PIDS C0 C1 S0 S1 M0 M1
SETS=(vd runit supervisord)
# shellcheck disable=SC2206
PIDS[vd]=$VD_PID
PIDS[runit]="$RUNSVDIR_PID $RUNSV_PIDS"
PIDS[supervisord]=$SUPERVISORD_PID
bench_ctxt_threads "$VD_PID" >"$WORK/vd.threads0"
for s in "${SETS[@]}"; do
  # shellcheck disable=SC2086
  M0[$s]=$(sum_mem ${PIDS[$s]})
  # shellcheck disable=SC2086
  C0[$s]=$(sum_ctxt ${PIDS[$s]})
  S0[$s]=$(starts "$s")
done
T0=${EPOCHREALTIME/[.,]/}
bench_note "idle window of $WINDOW s; machine: $(bench_machine)"
sleep "$WINDOW"
for s in "${SETS[@]}"; do
  # shellcheck disable=SC2086
  C1[$s]=$(sum_ctxt ${PIDS[$s]})
done
T1=${EPOCHREALTIME/[.,]/}
for s in "${SETS[@]}"; do
  # shellcheck disable=SC2086
  M1[$s]=$(sum_mem ${PIDS[$s]})
  S1[$s]=$(starts "$s")
  # shellcheck disable=SC2086
  for p in ${PIDS[$s]}; do
    [ -d "/proc/$p" ] || bench_die "$s: process $p ended during the window"
  done
done
bench_ctxt_threads "$VD_PID" >"$WORK/vd.threads1"

per_min() { awk -v n="$1" -v us="$((T1 - T0))" 'BEGIN { printf "%.1f\n", n * 60e6 / us }'; }

declare -A LABEL=([vd]="vd_main service" [runit]="runsvdir + 8 runsv" [supervisord]="supervisord")
declare -A COUNT=([vd]=1 [runit]=9 [supervisord]=1)
declare -A WAKE USS
echo
printf '%-22s %5s %10s %9s %9s %8s %8s %8s %9s\n' "supervising 8" procs wakeup/min \
  USS0_kB USS_kB PSS_kB RSS_kB Anon_kB restarts
for s in "${SETS[@]}"; do
  read -r u0 _ <<<"${M0[$s]}"
  read -r u p r a <<<"${M1[$s]}"
  WAKE[$s]=$(per_min $((C1[$s] - C0[$s])))
  USS[$s]=$u
  printf '%-22s %5s %10s %9s %9s %8s %8s %8s %9s\n' "${LABEL[$s]}" "${COUNT[$s]}" "${WAKE[$s]}" \
    "$u0" "$u" "$p" "$r" "$a" $((S1[$s] - S0[$s]))
done
echo
printf '%-40s %12s %12s\n' "vd_main over" "runit" "supervisord"
printf '%-40s %12s %12s\n' "wake-ups per minute" "$(bench_ratio "${WAKE[vd]}" "${WAKE[runit]}")" \
  "$(bench_ratio "${WAKE[vd]}" "${WAKE[supervisord]}")"
printf '%-40s %12s %12s\n' "USS" "$(bench_ratio "${USS[vd]}" "${USS[runit]}")" \
  "$(bench_ratio "${USS[vd]}" "${USS[supervisord]}")"
for s in "${SETS[@]}"; do
  ((S1[$s] > S0[$s])) || continue
  echo "restarted under ${LABEL[$s]} during the window (not caused here):" \
    "$(tail -n +$((S0[$s] + 1)) "$WORK/$s.starts" | head -n $((S1[$s] - S0[$s])) |
      cut -d' ' -f1 | tr '\n' ' ')"
done
echo
echo "vd_main threads (tid name: context switches in the window)"
awk 'NR == FNR { n[$1] = $3; next } { printf "  %s %s: %d\n", $1, $2, $3 - n[$1] }' \
  "$WORK/vd.threads0" "$WORK/vd.threads1"
echo
echo "vd_main private memory by mapping (kB, largest first)"
awk '/^[0-9a-f]+-[0-9a-f]+ / { n = ($6 == "") ? "[anon]" : $6 }
     /^Private_(Clean|Dirty):/ { u[n] += $2 }
     END { for (k in u) if (u[k] > 0) printf "  %6d %s\n", u[k], k }' "/proc/$VD_PID/smaps" |
  sort -rn | head -8
bench_note "at the end: load average $(cut -d' ' -f1-3 /proc/loadavg)"
