#!/usr/bin/env bash
# The system's main job, end to end: a Release build of the TessellarFx bundle and the offline host,
# which loads the bundle as a host would, restores a preset that puts real VST 2 plug-ins (Debian's
# dpf-plugins-vst) into serial and parallel slots of the chain, renders audio through it block by
# block, saves the state, restores it into a second instance, renders again and compares.
#
#   scripts/demo.sh                                  test signal, demo preset, output in build/release
#   scripts/demo.sh INPUT.wav OUTPUT.wav PRESET.xml  your file through your preset
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 0 ] && [ $# -ne 3 ]; then
  echo "usage: scripts/demo.sh [INPUT.wav OUTPUT.wav PRESET.xml]" >&2
  exit 2
fi
"$root/scripts/deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tessellar-host

args=()
for a in "$@"; do
  # The host runs in the build folder: make the caller's relative paths absolute first.
  case "$a" in /*) args+=("$a") ;; *) args+=("$PWD/$a") ;; esac
done

echo "== tessellar-host ${args[*]:-}"
cd "$build"
if ./tessellar-host "${args[@]}"; then
  [ $# -eq 0 ] && echo "== demo: rendered $build/tessellar-host-output.wav; the second instance matched the first"
  [ $# -eq 3 ] && echo "== demo: rendered ${args[1]}; the second instance matched the first"
  exit 0
else
  status=$?
  echo "== demo: failed (exit status $status)" >&2
  exit "$status"
fi
