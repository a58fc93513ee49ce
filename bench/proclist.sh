#!/bin/bash
# Listing time of "vd_kill list" against "ps -e -o pid,ppid,args" on a host
# with 5,000 extra processes, in one run. The extra processes are started
# here and all killed on the way out, also when something fails.
#   bench/proclist.sh [BUILD_DIR] [EXTRA] [ROUNDS]
set -u
BUILD=${1:-build}
EXTRA=${2:-5000}
ROUNDS=${3:-10}
VD_KILL=$BUILD/bin/vd_kill
[ -x "$VD_KILL" ] || { echo "no $VD_KILL (build it first)" >&2; exit 1; }

PIDS=()
cleanup() {
  ((${#PIDS[@]})) && kill -KILL "${PIDS[@]}" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for ((i = 0; i < EXTRA; i++)); do
  sleep 3600 &
  PIDS+=($!)
done

# Seconds of wall time for ROUNDS runs of the command, output discarded.
measure() {
  local start end
  start=$(date +%s%N)
  for ((r = 0; r < ROUNDS; r++)); do "$@" >/dev/null || return 1; done
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

# One warm-up each, so neither pays for a cold cache alone.
"$VD_KILL" list >/dev/null && ps -e -o pid,ppid,args >/dev/null || exit 1
LINES=$("$VD_KILL" list | wc -l)
T_VD=$(measure "$VD_KILL" list) || exit 1
T_PS=$(measure ps -e -o pid,ppid,args) || exit 1
echo "processes listed: $LINES"
echo "vd_kill list: $((T_VD / ROUNDS)) us per run"
echo "ps -e -o pid,ppid,args: $((T_PS / ROUNDS)) us per run"
awk -v a="$T_VD" -v b="$T_PS" 'BEGIN { printf "ratio vd_kill/ps: %.2f\n", a / b }'
