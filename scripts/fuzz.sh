#!/usr/bin/env bash
# Runs the libFuzzer targets, each for a given time, starting from the seeds in
# fuzz/corpus/<name>. The targets are built by the normal build when clang is
# installed (into <build>/fuzz-build/fuzz).
#
#   bash scripts/fuzz.sh                      # every target, 60 s each
#   bash scripts/fuzz.sh --seconds 600 xmltv  # one target, ten minutes
#   bash scripts/fuzz.sh --list
#
# New inputs that reach new code are kept in <build>/fuzz-work/<name> and used again
# by the next run; inputs that crash go to <build>/fuzz-crashes/<name>/ and are named
# in the output. Reproduce one with: <build>/fuzz-build/fuzz/fuzz_<name> <crash file>.
# --fresh starts from the seeds alone and keeps nothing (the test run's smoke runs);
# --bin-dir and --out-dir name other places for the targets and for what is kept.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_BUILD_DIR:-$top/build}
bin_dir=$build/fuzz-build/fuzz
out_dir=$build
seconds=60
fresh=0
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --bin-dir) bin_dir=$2; shift 2 ;;
    --out-dir) out_dir=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --list) ls "$top/fuzz/corpus"; exit 0 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) names+=("$1"); shift ;;
  esac
done
[ ${#names[@]} -eq 0 ] && mapfile -t names < <(ls "$top/fuzz/corpus")
crash_root=$out_dir/fuzz-crashes

failed=0
for name in "${names[@]}"; do
  target=$bin_dir/fuzz_$name
  seeds=$top/fuzz/corpus/$name
  if [ ! -x "$target" ]; then
    echo "fuzz_$name: not built (is clang with libFuzzer installed?)" >&2
    failed=1
    continue
  fi
  if [ "$fresh" -eq 1 ]; then
    work=$(mktemp -d /tmp/tolvane-fuzz-work-XXXXXX)
  else
    work=$out_dir/fuzz-work/$name
    mkdir -p "$work"
  fi
  crashes=$crash_root/$name
  mkdir -p "$crashes"
  # A temporary folder of the run's own: a run that ends normally must leave
  # nothing behind in it.
  run_tmp=$(mktemp -d /tmp/tolvane-fuzz-run-XXXXXX)
  echo "== fuzz_$name for ${seconds}s"
  status=0
  TMPDIR=$run_tmp \
  ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1} \
  LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/fuzz/lsan.supp} \
    "$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
      -artifact_prefix="$crashes/" -print_final_stats=1 "$work" "$seeds" || status=$?
  if [ "$status" -eq 0 ] && [ -n "$(ls -A "$run_tmp")" ]; then
    echo "fuzz_$name left in the temporary folder:" $(ls -A "$run_tmp") >&2
    status=1
  fi
  rm -rf "$run_tmp"
  [ "$fresh" -eq 1 ] && rm -rf "$work"
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$name FAILED (exit $status); inputs kept in $crashes" >&2
    failed=1
  fi
done
exit $failed
