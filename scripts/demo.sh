#!/usr/bin/env bash
# Release build of the demo program and the two product bundles, then runs it: it lists the type
# records the framework registered while loading, re-creates a value from its id, and loads the
# TessellarFx and TessellarSynth bundles as a host would, describing the chain each one makes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tessellar-demo

echo "== tessellar-demo"
if "$build/tessellar-demo"; then
  echo "== demo: the type registry was filled before main, a value was re-created from its id, and both bundles loaded and made their chains"
else
  status=$?
  echo "== demo: failed (exit status $status)" >&2
  exit "$status"
fi
