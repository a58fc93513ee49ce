#!/bin/bash
# Shared by the supervision benchmarks (restart_latency.sh, idle.sh,
# status.sh); sourced, never run. It gives them:
#   - the build to measure ($BUILD, default build/ beside bench/),
#   - a private work directory $WORK that every process they start runs
#     from, so the cleanup can find what is theirs by its program path,
#   - the reference supervisors (runit's runsv and runsvdir, supervisord),
#     installed from Debian when missing,
#   - a vd_main installation started and stopped as an operator does,
#   - the figures: median, p90, memory, context switches,
#   - a cleanup on EXIT that ends every process these scripts started, also
#     when a step failed half-way, and no other process.
#
# Every program the scripts start is a copy below $WORK (the vd_main
# installation, the stand-in, runsv and runsvdir) except supervisord, a
# Python program whose pid is kept. The last step of the cleanup kills
# whatever still runs from below $WORK: the directory is made here, so
# nothing else can run from it.
set -u
set -o pipefail

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(dirname "$BENCH_DIR")
BUILD=${BUILD:-$ROOT/build}
BIN=$BUILD/bin
WORK=
SUPERVISORD_PIDS=()
OTHER_PIDS=()
INSTALLATIONS=()

bench_die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

bench_note() { echo "# $*"; }

# The machine and how busy it is: figures taken while other work runs on a
# 2-core machine spread, and the load says how much.
bench_machine() {
  echo "$(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

# The programs the scripts need from the build.
bench_check_build() {
  local p
  for p in vd_main vd_reg vd_kill tlist dummy standin qmtool net sc; do
    [ -x "$BIN/$p" ] || bench_die "$BIN/$p is missing: build first" \
      "(cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build -j2)"
  done
}

# Makes $WORK. The daemon resolves a program path without an ending by
# adding ".exe" only when the whole path has no dot, so the directory must
# have none (a TMPDIR such as /tmp/x.y would make every look-up fail).
bench_make_work() {
  WORK=$(mktemp -d /tmp/vdbenchXXXXXX) || bench_die "cannot make a work directory"
  case $WORK in *.*) bench_die "work directory $WORK has a dot" ;; esac
  mkdir -p "$WORK/bin"
  install -m 0755 "$BIN/standin" "$WORK/bin/standin"
}

# Installs the Debian packages named (package:program pairs) whose program
# is missing. Only as root, and never in CI: benchmarks are run by hand.
bench_need_packages() {
  local pair missing=()
  for pair in "$@"; do
    command -v "${pair#*:}" >/dev/null 2>&1 || missing+=("${pair%%:*}")
  done
  ((${#missing[@]})) || return 0
  [ -z "${CI:-}" ] || bench_die "missing ${missing[*]}; not installed in CI"
  [ "$(id -u)" = 0 ] || bench_die "missing ${missing[*]}; install them (apt-get install ${missing[*]})"
  bench_note "installing the Debian packages ${missing[*]} (apt-get), needed for the comparison"
  [ -x /usr/sbin/policy-rc.d ] ||
    bench_note "no policy-rc.d here: the packages' own scripts may start their system-wide daemons"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    >"$WORK/apt.log" 2>&1 ||
    { apt-get update -qq >>"$WORK/apt.log" 2>&1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        >>"$WORK/apt.log" 2>&1; } ||
    bench_die "apt-get install ${missing[*]} failed (see $WORK/apt.log)"
}

# --- figures --------------------------------------------------------------

# "median p90 min max" in milliseconds (two decimals) of microsecond
# values, one a line on standard input; p90 is the nearest-rank value.
bench_stats_ms() {
  sort -n | awk '{ v[NR] = $1 }
    END {
      if (NR == 0) { print "- - - -"; exit }
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      r = int(0.9 * NR); if (r < 0.9 * NR) r++
      printf "%.2f %.2f %.2f %.2f\n", m / 1000, v[r] / 1000, v[1] / 1000, v[NR] / 1000
    }'
}

# a / b with two decimals, "-" when either is missing or b is zero.
bench_ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a == "-" || b == "-" || a == "" || b == "" || b + 0 == 0) print "-"
    else printf "%.3g\n", a / b }'
}

# "uss_kB pss_kB rss_kB" of one process from smaps_rollup; USS is its
# private pages (Private_Clean + Private_Dirty).
bench_mem_kb() {
  awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 }
       /^Private_Clean:/ { u += $2 } /^Private_Dirty:/ { u += $2 }
       END { printf "%d %d %d\n", u, p, r }' "/proc/$1/smaps_rollup" 2>/dev/null
}

# "fds threads" of a process: open descriptors and threads, to see handles
# or threads that stay behind.
bench_fds_threads() {
  local fds threads
  fds=$(find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  threads=$(find "/proc/$1/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  echo "$fds $threads"
}

# Context switches (voluntary + nonvoluntary) of all threads of a process
# so far: each is one time a thread went to sleep or was put off the CPU.
bench_ctxt() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}

# "tid comm switches" for each thread of a process.
bench_ctxt_threads() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" '/^Name:/ { c = $2 }
      /^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 }
      END { print tid, c, n + 0 }' "$t/status" 2>/dev/null
  done
}

# Direct children of a process.
bench_children() {
  local t
  for t in /proc/"$1"/task/*/children; do cat "$t" 2>/dev/null; done | tr ' ' '\n' | grep -v '^$'
}

# --- vd_main ----------------------------------------------------------------

# bench_vd_make NAME [make-installation options]: an installation in
# $WORK/NAME; prints nothing.
bench_vd_make() {
  local name=$1
  shift
  bash "$ROOT/scripts/make-installation.sh" "$WORK/$name" --bin "$BIN" "$@" >/dev/null ||
    bench_die "make-installation.sh $name failed"
}

# Runs a command as the operator does: the installation's environment, its
# bin directory on PATH, from its work directory. Standard input is closed.
bench_vd_run() {
  local dir=$WORK/$1
  shift
  (
    # shellcheck disable=SC1091
    . "$dir/env.sh"
    export PATH=$dir/ro/bin/varda:$PATH
    cd "$dir/rw/var/work" && "$@" </dev/null
  )
}

# bench_vd_start NAME [VAR=VALUE...]: installs and starts the service; the
# variables go into the service's environment (net start hands on its own).
# BENCH_VD_WRAP, when set, is a command the start runs through (and the
# service with it), such as bench_without_host_java.
BENCH_VD_WRAP=()
bench_vd_start() {
  local name=$1
  shift
  INSTALLATIONS+=("$name")
  bench_vd_run "$name" env "$@" vd_main.exe install >"$WORK/$name.install.log" 2>&1 ||
    bench_die "vd_main.exe install failed for $name (see $WORK/$name.install.log)"
  bench_vd_run "$name" "${BENCH_VD_WRAP[@]}" env "$@" net start vd_main \
    >"$WORK/$name.start.log" 2>&1 ||
    bench_die "net start vd_main failed for $name (see $WORK/$name.start.log)"
}

# The pid the PID file gives for a job ("main" is the service itself).
bench_vd_pid() {
  sed -n "s/^$2=\([0-9][0-9]*\)\$/\1/p" "$WORK/$1/rw/var/work/vd_main.pid" 2>/dev/null
}

# Ends an installation's service and its sub-daemons by pid, never through
# "net stop": the daemon's stop kills sub-daemons by image name, which would
# also end those of every other installation on the host (tests and other
# benchmarks running meanwhile). SIGKILL, so the service's handler never
# runs its stop; its records die with $WORK.
bench_vd_kill() {
  local dir=$WORK/$1 p i left
  for ((i = 0; i < 20; i++)); do
    left=$(find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$dir/*" 2>/dev/null |
      sed 's|^/proc/\([0-9]*\)/exe$|\1|')
    [ -n "$left" ] || return 0
    for p in $left; do
      case $(readlink "/proc/$p/exe" 2>/dev/null) in */vd_main.exe) kill -KILL "$p" 2>/dev/null ;; esac
    done
    # shellcheck disable=SC2086
    kill -KILL $left 2>/dev/null
    sleep 0.05
  done
}

# Other installations' daemons on this host: their stops kill ours by name
# and their look-ups see ours, so figures taken meanwhile can be disturbed.
bench_warn_foreign() {
  local n
  n=$(find /proc -mindepth 2 -maxdepth 2 -name exe -lname "*/vd_main.exe" \
    ! -lname "$WORK/*" 2>/dev/null | wc -l)
  ((n == 0)) || bench_note "WARNING: $n vd_main process(es) of other installations run on this host;" \
    "their stops kill same-named sub-daemons host-wide (figures may be disturbed)"
}

# The host's own java, when the daemon's PATH finds it before the
# installation's: that PATH puts /usr/bin and /bin ahead of vd_java_bindir,
# so on a host with a JDK the Java check of every configuration load starts
# a real JVM.
bench_host_java() {
  local d
  for d in /usr/bin /bin; do
    [ -x "$d/java" ] && { echo "$d/java"; return 0; }
  done
  return 1
}

# bench_without_host_java INSTALLATION CMD...: runs CMD (and all it starts,
# for as long as it runs) in a mount namespace of its own where the host's
# java is the installation's stand-in, bound over it; the host sees no
# change. Needs root and unshare(1).
bench_without_host_java() {
  local standin=$WORK/$1/java/bin/java host
  shift
  host=$(bench_host_java) || { "$@"; return; }
  # shellcheck disable=SC2016 # the inner shell expands them
  unshare -m --propagation private sh -c 'mount --bind "$1" "$2" || exit 1; shift 2; exec "$@"' \
    sh "$standin" "$host" "$@"
}

# --- reference supervisors ------------------------------------------------

# Copies of runsv and runsvdir below $WORK, so the cleanup finds them.
bench_runit_copy() {
  [ -x "$WORK/bin/runsv" ] && return 0
  install -m 0755 "$(command -v runsv)" "$WORK/bin/runsv"
  install -m 0755 "$(command -v runsvdir)" "$WORK/bin/runsvdir"
}

# bench_runit_service DIR FORM: a runit service directory whose run is the
# stand-in itself (FORM "direct") or a shell script that execs it ("script",
# as runit services are usually written).
bench_runit_service() {
  mkdir -p "$1"
  if [ "$2" = script ]; then
    printf '#!/bin/sh\nexec %s\n' "$WORK/bin/standin" >"$1/run"
    chmod 0755 "$1/run"
  else
    ln -sf "$WORK/bin/standin" "$1/run"
  fi
}

# bench_supervisord_start DIR PROGRAMS... with VD_STANDIN_OPTS as it should
# reach the programs: writes DIR/supervisord.conf with one program per name
# (each the stand-in; default settings but autorestart) and starts
# supervisord in the foreground as a child of this script.
bench_supervisord_start() {
  local dir=$1 p
  shift
  mkdir -p "$dir"
  {
    echo "[supervisord]"
    echo "nodaemon=true"
    echo "logfile=$dir/supervisord.log"
    echo "pidfile=$dir/supervisord.pid"
    echo "childlogdir=$dir"
    echo "[unix_http_server]"
    echo "file=$dir/supervisor.sock"
    echo "[rpcinterface:supervisor]"
    echo "supervisor.rpcinterface_factory = supervisor.rpcinterface:make_main_rpcinterface"
    echo "[supervisorctl]"
    echo "serverurl=unix://$dir/supervisor.sock"
    for p in "$@"; do
      echo "[program:$p]"
      echo "command=$WORK/bin/standin"
      echo "autorestart=true"
      echo "startretries=1000"
      echo "stdout_logfile=NONE"
      echo "stderr_logfile=NONE"
    done
  } >"$dir/supervisord.conf"
  supervisord -c "$dir/supervisord.conf" >"$dir/stdout.log" 2>&1 &
  SUPERVISORD_PIDS+=($!)
}

# --- cleanup ----------------------------------------------------------------

# Pids of processes whose program lies below $WORK.
bench_own_processes() {
  [ -n "$WORK" ] || return 0
  find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$WORK/*" 2>/dev/null |
    sed 's|^/proc/\([0-9]*\)/exe$|\1|'
}

bench_cleanup() {
  local rc=$? name p i left err
  trap - EXIT INT TERM
  [ -n "$WORK" ] || exit "$rc"
  for name in "${INSTALLATIONS[@]}"; do bench_vd_kill "$name"; done
  # The shell's own notes on its killed jobs say nothing here.
  exec {err}>&2 2>/dev/null
  for p in "${SUPERVISORD_PIDS[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for ((i = 0; i < 50; i++)); do
    left=0
    for p in "${SUPERVISORD_PIDS[@]}"; do kill -0 "$p" 2>/dev/null && left=1; done
    ((left)) || break
    sleep 0.1
  done
  for p in "${SUPERVISORD_PIDS[@]}" "${OTHER_PIDS[@]}"; do kill -KILL "$p" 2>/dev/null; done
  # Supervisors first (runsvdir, runsv, a service that did not stop), then
  # what they supervised, until nothing runs from below $WORK.
  for ((i = 0; i < 20; i++)); do
    left=$(bench_own_processes)
    [ -n "$left" ] || break
    for p in $left; do
      case $(readlink "/proc/$p/exe" 2>/dev/null) in
        */runsvdir | */runsv | */vd_main.exe) kill -KILL "$p" 2>/dev/null ;;
      esac
    done
    # shellcheck disable=SC2086
    kill -KILL $left 2>/dev/null
    sleep 0.1
  done
  wait 2>/dev/null
  exec 2>&"$err" {err}>&-
  left=$(bench_own_processes)
  if [ -n "$left" ]; then
    echo "$(basename "$0"): processes still running from $WORK: $left" >&2
    rc=1
  fi
  if [ "${BENCH_KEEP:-0}" = 1 ]; then
    echo "# work directory kept: $WORK" >&2
  else
    rm -rf "$WORK"
  fi
  exit "$rc"
}

bench_setup() {
  bench_check_build
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM
  bench_make_work
}
