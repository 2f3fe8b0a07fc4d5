#!/bin/sh
# A benchmark binary run once, briefly, as a check that it still runs; its figures are not judged:
#   bench/support/smoke_run.sh BINARY [ARGUMENT...]
# Fails when the binary exits non-zero or by a signal, when a benchmark reports an error
# (SkipWithError, which leaves the exit status 0) and when no benchmark ran. The arguments follow
# the short minimum time, so a benchmark's own MinTime, Iterations and Repetitions still hold.
set -u
binary=$1
shift
report=$(mktemp "${TMPDIR:-/tmp}/nerim-bench-smoke.XXXXXX")
trap 'rm -f "$report"' EXIT

status=0
"$binary" --benchmark_min_time=0.01 --benchmark_out="$report" --benchmark_out_format=json "$@" || status=$?
name=${binary##*/}
if [ "$status" -gt 128 ]; then
  echo "$name: ended by signal $((status - 128))" >&2
  exit 1
elif [ "$status" -ne 0 ]; then
  echo "$name: exit status $status" >&2
  exit 1
fi
# Google Benchmark's JSON report: one object per run, "error_occurred" and "error_message" in those
# that failed.
if grep -q '"error_occurred": true' "$report"; then
  echo "$name: a benchmark reported an error:" >&2
  sed -n -E 's/^[[:space:]]*"(run_name|error_message)": "(.*)",?$/\1 \2/p' "$report" |
    awk '$1 == "run_name" { name = $2 } $1 == "error_message" { sub(/^error_message /, ""); print "  " name ": " $0 }' |
    uniq >&2
  exit 1
fi
if ! grep -q '"run_name":' "$report"; then
  echo "$name: no benchmark ran" >&2
  exit 1
fi
echo "$name: every benchmark ran"
