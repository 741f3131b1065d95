#!/usr/bin/env bash
# The Release build as it ships, in build/release: profile-guided. A first build of the bundles and
# the offline host counts what the demo executes (the effect's insert at the host's 32-frame
# quantum and at 512 frames, its window drawn, the instrument), then the Release build is compiled
# from those counts, which lays the code the audio thread runs out together and keeps its rare
# paths apart. Run by scripts/demo.sh and scripts/bench.sh.
#
#   scripts/release.sh TARGET...    the targets to build in build/release
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TESSELLAR_JOBS:-$(nproc)}
train="$root/build/profile"
data="$train/counts"
build="$root/build/release"

cmake -S "$root" -B "$train" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSELLAR_BENCHMARKS=OFF \
  -DTESSELLAR_PROFILE=generate -DTESSELLAR_PROFILE_DIR="$data" >/dev/null
stamp() { stat -c %Y "$train/tessellar-host" "$train"/product/bundles/*.dpm/Contents/MacOS/* 2>/dev/null || true; }
before=$(stamp)
cmake --build "$train" -j "$jobs" --target tessellar-host
# Counted again only when the counting build changed: the counts of one source stay its counts.
if [ "$before" != "$(stamp)" ] || [ ! -d "$data" ] || [ ! -f "$build/.profile-used" ]; then
  # A run that stops half way leaves no mark of counts taken: the next one counts again.
  rm -rf "$data" "$build/.profile-used"
  (
    cd "$train"
    TESSELLAR_HEADLESS=1 ./tessellar-host --gui-png profile-gui.png >/dev/null
    ./tessellar-host --quantum 512 >/dev/null
    ./tessellar-host --synth >/dev/null
  )
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSELLAR_PROFILE=use \
    -DTESSELLAR_PROFILE_DIR="$data" >/dev/null
  # New counts change code that no source change would show the build: every object again.
  cmake --build "$build" --target clean >/dev/null
  touch "$build/.profile-used"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSELLAR_PROFILE=use \
  -DTESSELLAR_PROFILE_DIR="$data" >/dev/null
cmake --build "$build" -j "$jobs" --target "$@"
