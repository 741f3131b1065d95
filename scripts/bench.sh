#!/usr/bin/env bash
# Release build of the benchmarks (scripts/release.sh), then runs each one. Not part of CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build="$root/build/release"
# The bundles the benchmarks load are built as they ship.
"$root/scripts/release.sh" tessellar_benchmarks
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
