#!/usr/bin/env bash
# The system's main job, end to end: the Release build of both bundles and the offline host as it
# ships (scripts/release.sh), which drives a bundle through its Pro Tools entry points as the host
# does: effect types, an insert
# handed a preset that puts real VST 2 plug-ins (Debian's dpf-plugins-vst) into serial and parallel
# slots of the chain as its state chunk, the slots and rows read from the insert, renders of the
# host's 32-frame quantum with the tail the chain needs, the state saved as a preset file; then the
# demo's checks: a second insert restored from the chunk and compared sample for sample, each
# powered row switched off through its host control to show it is heard. The insert's render is
# the WAV written, and the picture of the insert's window (its view opened as the host opens it,
# taken while the render plays) the PNG.
# Then the instrument: the demo phrase (a Standard MIDI File) played by Kars through TessellarSynth,
# the MIDI reaching the insert through the host's MIDI node.
#
#   scripts/demo.sh                 both demos, output in build/release
#   scripts/demo.sh ARGUMENTS...    tessellar-host with your arguments, paths relative to where
#                                   you are: INPUT.wav OUTPUT.wav PRESET.xml (INPUT "-" for MIDI
#                                   only), --list, --params SLOT|chain [PRESET.xml], --help
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build="$root/build/release"
# TESSELLAR_JOBS: how many compile jobs (all cores by default).
"$root/scripts/release.sh" tessellar-host tessellar-demo

run() {
  echo "== tessellar-host $*"
  if "$@"; then
    return 0
  else
    status=$?
    echo "== demo: failed (exit status $status)" >&2
    exit "$status"
  fi
}

if [ $# -ne 0 ]; then
  # The program finds the bundles beside itself; the files are the user's, where the user is.
  exec "$build/tessellar-host" "$@"
fi

cd "$build"
# The picture is taken off-screen whether or not a display is there.
TESSELLAR_HEADLESS=1 run ./tessellar-host --save-preset tessellar-host-session.preset \
  --gui-png tessellar-host-gui.png
echo "== demo: rendered $build/tessellar-host-output.wav through the host's entry points and saved the session as $build/tessellar-host-session.preset"
echo "== demo: the insert's window, opened as the host opens it, is pictured in $build/tessellar-host-gui.png"
echo
run ./tessellar-host --synth
echo "== demo: rendered the demo phrase through TessellarSynth's entry points into $build/tessellar-host-synth.wav"
