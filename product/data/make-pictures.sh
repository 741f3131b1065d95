#!/bin/sh
# Makes the pictures of the factory skin with netpbm (Debian's "netpbm"). Run in this folder; the
# PNGs are committed, so the build needs no netpbm.
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out=Skins/Images

# Level meters, 10 x 120 for the 60 dB scale: a dark well and its lit form, green up to -12 dB,
# yellow up to -3 dB, red above.
ppmmake '#15181C' 10 120 | pnmtopng > "$out/meter_track.png"
ppmmake '#E04040' 10 6 > "$tmp/red.ppm"
ppmmake '#E0C040' 10 18 > "$tmp/yellow.ppm"
ppmmake '#40C060' 10 96 > "$tmp/green.ppm"
pnmcat -tb "$tmp/red.ppm" "$tmp/yellow.ppm" "$tmp/green.ppm" | pnmtopng > "$out/meter_lit.png"

# Horizontal sliders: a 96 x 6 track for the chain's controls, a 48 x 6 one for the rows' gains,
# each with its covered part, and one 8 x 14 thumb.
ppmmake '#15181C' 96 6 | pnmtopng > "$out/slider_track.png"
ppmmake '#4FA3E0' 96 6 | pnmtopng > "$out/slider_lit.png"
ppmmake '#15181C' 48 6 | pnmtopng > "$out/gain_track.png"
ppmmake '#4FA3E0' 48 6 | pnmtopng > "$out/gain_lit.png"
ppmmake '#E8ECF0' 8 14 | pnmtopng > "$out/slider_thumb.png"
