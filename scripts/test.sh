#!/usr/bin/env bash
# Sets up, builds and runs every test: the default build, then the ThreadSanitizer suite, then the
# AddressSanitizer + UndefinedBehaviorSanitizer suite with a short run of every fuzz target (one
# clang build holds both).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}

for preset in default tsan asan; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
