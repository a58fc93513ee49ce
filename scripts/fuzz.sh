#!/usr/bin/env bash
# Builds every fuzz target under fuzz/ with clang and runs each for SECONDS
# (default 60) on a copy of its seed corpus. Prints one line per target:
# executions, coverage (edges) and findings. Exits 1 when any target found a
# crash, a failed property, a leak or a time-out; the inputs are kept under
# build-fuzz/findings/<target>/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
dir=${FUZZ_BUILD_DIR:-build-fuzz}
root=$(pwd)

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVD_FUZZ=ON -DVD_BUILD_TESTS=OFF -DVD_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc 2>/dev/null || echo 2)" --target fuzz_all >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
  for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
printf '%-24s %12s %8s %9s\n' target executions cov findings
for t in "${targets[@]}"; do
  work="$root/$dir/corpus/$t"
  findings="$root/$dir/findings/$t"
  mkdir -p "$work" "$findings" "fuzz/corpus/$t"
  rm -f "$findings"/*
  log="$root/$dir/$t.log"
  rc=0
  "$root/$dir/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "$root/fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  n=$(find "$findings" -type f | wc -l)
  if ((rc != 0)) && ((n == 0)); then n=1; fi
  printf '%-24s %12s %8s %9s\n' "$t" "${execs:-?}" "${cov:-?}" "$n"
  if ((n != 0)); then
    failed=1
    echo "  $t: see $log and $findings/" >&2
    grep -m5 -E 'ERROR|property failed|runtime error|SUMMARY' "$log" >&2 || true
  fi
done
exit "$failed"
