#!/usr/bin/env bash
# Builds everything with sanitizers and runs every test.
#   scripts/test.sh          AddressSanitizer + UndefinedBehaviorSanitizer, all tests
#   scripts/test.sh --tsan   ThreadSanitizer, tests labelled "threads"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

mode=asan
[ "${1:-}" = "--tsan" ] && mode=tsan
build="$root/build/$mode"
# TESSELLAR_JOBS: how many compile and test jobs (all cores by default).
jobs=${TESSELLAR_JOBS:-$(nproc)}

# The benchmarks are timed in Release by scripts/bench.sh; a sanitized build of them tests nothing.
# Line tables are all a sanitizer's report needs, and full debug information costs build time.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSELLAR_SANITIZE="$mode" \
  -DTESSELLAR_BENCHMARKS=OFF -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 >/dev/null
cmake --build "$build" -j "$jobs"

cd "$build"
if [ "$mode" = tsan ]; then
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/support/tsan.supp" \
  ctest --output-on-failure -j "$jobs" -L threads
else
  # Mesa's drawing threads leave dynamic thread-local blocks that LeakSanitizer's tracer, when it
  # follows __tls_get_addr, may read after they are gone and crash on at the program's end.
  ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --output-on-failure -j "$jobs"
fi
