#!/usr/bin/env bash
# Executions per CPU second of fuzz targets as fuzz/run.sh builds them (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer): each target runs from a copy of its committed corpus (so nothing is
# written into fuzz/corpus) for the given wall time, single-threaded, fixed seed. Prints libFuzzer's
# executions over the process's user + system CPU time, the coverage (edges / features) at the end
# of the first corpus replay, and the load average before and after.
#
#   fuzz/speed.sh [--seconds S] [--seed N] [TARGET ...]     (default: 20 s, seed 1, mp4 netsource ini)
#   Environment: FUZZ_BUILD_DIR (default build-fuzz). Build first with fuzz/run.sh --build-only.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=20 seed=1 targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "speed.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(mp4 netsource ini)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_LOGGING_RULES='*=false' LC_ALL=C

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '%-10s %10s %8s %14s %16s %8s  %s\n' target executions cpu_s exec_per_cpu_s replay_cov/ft rss_mb load_before/after
for t in "${targets[@]}"; do
  exe=$build/fuzz/fuzz_$t
  [ -x "$exe" ] || { echo "speed.sh: no $exe (fuzz/run.sh --build-only first)" >&2; exit 2; }
  rm -rf "$scratch/corpus" && cp -r "$top/fuzz/corpus/$t" "$scratch/corpus"
  load0=$(cut -d' ' -f1 /proc/loadavg)
  /usr/bin/time -o "$scratch/time" -f "%U %S" "$exe" -max_total_time="$seconds" -seed="$seed" \
    -print_final_stats=1 -artifact_prefix="$scratch/" "$scratch/corpus" >"$scratch/log" 2>&1 || {
    echo "speed.sh: $t failed; its log:" >&2; tail -40 "$scratch/log" >&2; exit 1; }
  load1=$(cut -d' ' -f1 /proc/loadavg)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/log")
  cpu=$(awk '{print $1 + $2}' "$scratch/time")
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$scratch/log")
  cov=$(sed -n 's/.*INITED cov: \([0-9]*\) ft: \([0-9]*\).*/\1\/\2/p' "$scratch/log" | head -1)
  printf '%-10s %10s %8.2f %14.0f %16s %8s  %s/%s\n' "$t" "$execs" "$cpu" "$(awk -v e="$execs" -v c="$cpu" 'BEGIN{print e/c}')" \
    "$cov" "$rss" "$load0" "$load1"
done
