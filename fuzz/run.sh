#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer + UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs one or all of them.
#
#   fuzz/run.sh [options] [TARGET|all]
#   fuzz/run.sh [--no-build] --replay TARGET FILE...
#     --replay       run each FILE once through TARGET, each in a process of its own (no fuzzing),
#                    as the corpus replays do: fresh decoders, nothing kept from another input
#     --runs N       stop each target after N executions
#     --time S       stop each target after S seconds (default 60 when neither is given)
#     --merge        afterwards add to fuzz/corpus/TARGET the fewest inputs that reach code its
#                    files do not (edges only, not hit counts, so it stays a few dozen files;
#                    existing files are kept; the committed corpus is otherwise never written)
#     --build-only   configure and build, run nothing
#     --no-build     run what is built (several runs at once must not build in one folder)
#     --list         print the target names
#   Anything after "--" goes to libFuzzer as it stands (e.g. -- -max_len=4096 -jobs=2).
#   Environment: FUZZ_BUILD_DIR (default build-fuzz), ZU_JOBS (compile jobs, default 3).
#
# Work corpora (everything a run found) stay in build-fuzz/work/TARGET; crashing inputs go to
# build-fuzz/artifacts/TARGET/. Replay one with: fuzz/run.sh --replay TARGET FILE
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
jobs=${ZU_JOBS:-3}

runs="" time="" merge=0 buildOnly=0 noBuild=0 list=0 replay=0 named=0 target=all extra=() files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --time) time=$2; shift 2 ;;
    --merge) merge=1; shift ;;
    --build-only) buildOnly=1; shift ;;
    --no-build) noBuild=1; shift ;;
    --list) list=1; shift ;;
    --replay) replay=1; shift ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) if [ "$named" = 0 ]; then target=$1; named=1; else files+=("$1"); fi; shift ;;
  esac
done
if [ "$replay" = 1 ] && { [ "$target" = all ] || [ ${#files[@]} -eq 0 ]; }; then
  echo "run.sh: --replay needs a TARGET and at least one FILE" >&2
  exit 2
fi
if [ "$replay" = 0 ] && [ ${#files[@]} -gt 0 ]; then
  echo "run.sh: more than one TARGET given" >&2
  exit 2
fi

targets=()
for d in "$top"/fuzz/corpus/*/; do
  targets+=("$(basename "$d")")
done
if [ "$list" = 1 ]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi
if [ "$target" != all ]; then
  if [ ! -d "$top/fuzz/corpus/$target" ]; then
    echo "run.sh: no target $target (have: ${targets[*]})" >&2
    exit 2
  fi
  targets=("$target")
fi

if [ "$noBuild" = 0 ]; then
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# Per-pixel loops of our own conversion code are left out of coverage tracing (not of the sanitizers).
# ccache does not read that list, so its checksum goes on the command line: a changed list rebuilds.
ignore=$top/fuzz/coverage-ignore.txt
cov="-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$ignore -DZU_COVERAGE_IGNORE=$(cksum <"$ignore" | cut -d' ' -f1)"
# ccache, when present, shares the sanitized objects between worktrees.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DZU_FUZZ=ON -DZU_BUILD_TESTS=ON -DZU_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$cov $san" -DCMAKE_CXX_FLAGS="$cov $san" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_all
fi
[ "$buildOnly" = 1 ] && exit 0

if [ -z "$runs" ] && [ -z "$time" ]; then
  time=60
fi
limits=()
[ -n "$runs" ] && limits+=("-runs=$runs")
[ -n "$time" ] && limits+=("-max_total_time=$time")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_LOGGING_RULES='*=false' LC_ALL=C

status=0
if [ "$replay" = 1 ]; then
  # One process per input: libFuzzer runs the files it is given once each, without fuzzing.
  for f in "${files[@]}"; do
    echo "== $target: $f"
    if ! "$build/fuzz/fuzz_$target" "${extra[@]}" "$f"; then
      echo "== $target: FAILED on $f" >&2
      status=1
    fi
  done
  exit $status
fi
for t in "${targets[@]}"; do
  exe=$build/fuzz/fuzz_$t
  work=$build/work/$t
  artifacts=$build/artifacts/$t
  mkdir -p "$work" "$artifacts"
  echo "== $t: ${limits[*]} ${extra[*]}"
  # New inputs go to the work folder; the committed corpus is read only.
  if ! "$exe" "${limits[@]}" -print_final_stats=1 -artifact_prefix="$artifacts/" "${extra[@]}" \
      "$work" "$top/fuzz/corpus/$t"; then
    echo "== $t: FAILED, crashing input in $artifacts/" >&2
    status=1
    continue
  fi
  if [ "$merge" = 1 ]; then
    before=$(find "$top/fuzz/corpus/$t" -type f | wc -l)
    "$exe" -merge=1 -use_counters=0 "${extra[@]}" "$top/fuzz/corpus/$t" "$work" 2>/dev/null
    after=$(find "$top/fuzz/corpus/$t" -type f | wc -l)
    echo "== $t: corpus $before -> $after files"
  fi
done
exit $status
