#!/usr/bin/env bash
# Sets up, builds and runs every test: the default build, then a short run of every benchmark (in the
# default build), then the ThreadSanitizer suite, then the AddressSanitizer + UndefinedBehaviorSanitizer
# suite with a short run of every fuzz target (one clang build holds both).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}

# A failing suite's output can be long and a log may be clipped in the middle: the failures are
# repeated at the very end, from CTest's own record of the run (the end of each failing test's
# output, where a sanitizer's report or a crash lands, then its failed cases).
repeat_failures() {
  local dir="build/$2/Testing/Temporary" name
  [ -f "$dir/LastTestsFailed.log" ] && [ -f "$dir/LastTest.log" ] || return 0
  echo "== $1: what failed =="
  while IFS=: read -r _ name; do
    echo "-- $name, the end of its output:"
    awk -v name="$name" '$0 ~ "^[0-9]+/[0-9]+ Test: " name "$" { inside = 1; next }
                         inside && $0 == "<end of output>" { inside = 0 }
                         inside' "$dir/LastTest.log" | tail -n 30
  done < "$dir/LastTestsFailed.log"
  grep -E -A8 ': Failure$' "$dir/LastTest.log" | head -n 100 || true
  grep -E '^\[  FAILED  \]' "$dir/LastTest.log" | sort -u | head -n 40 || true
}

# Each preset with its build folder (the benchmarks are in the default build).
for preset in default:default bench:default tsan:tsan asan:asan; do
  dir=${preset#*:}
  preset=${preset%:*}
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  status=0
  ctest --preset "$preset" || status=$?
  if [ "$status" -ne 0 ]; then
    repeat_failures "$preset" "$dir"
    exit "$status"
  fi
done
