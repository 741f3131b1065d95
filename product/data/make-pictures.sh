#!/bin/sh
# Makes the pictures of the factory skin with netpbm (Debian's "netpbm"). Run in this folder; the
# PNGs are committed, so the build needs no netpbm.
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out=Skins/Images
# The awk programs below take colours as six hexadecimal digits: byte(s, 1) is the red of s.
colours='function hex(s, i) { return index("0123456789abcdef", tolower(substr(s, i, 1))) - 1 }
         function byte(s, i) { return hex(s, i) * 16 + hex(s, i + 1) }'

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

# A framed box in nine pieces for IMAGE_GROUP_BOX: NAME_top_left.png ... NAME_bottom_right.png and
# NAME.png (the centre). The corners are rounded with radius R, antialiased through their alpha;
# a one-pixel frame runs round the box. Arguments: name, fill, frame (six hex digits each), R.
box() {
    name=$1 fill=$2 frame=$3 r=$4
    # The top-left corner: colour and alpha per pixel, from the distance to the corner's centre.
    awk -v r="$r" -v fill="$fill" -v frame="$frame" -v ppm="$tmp/corner.ppm" -v pgm="$tmp/corner.pgm" '
        '"$colours"'
        BEGIN {
            print "P3", r, r, 255 > ppm
            print "P2", r, r, 255 > pgm
            for (y = 0; y < r; y++) {
                for (x = 0; x < r; x++) {
                    dx = r - (x + 0.5); dy = r - (y + 0.5); d = sqrt(dx * dx + dy * dy)
                    a = r - d + 0.5; if (a < 0) a = 0; if (a > 1) a = 1
                    # Share of the frame: 1 on the outer pixel ring, 0 one pixel further in.
                    t = d - (r - 1.5); if (t < 0) t = 0; if (t > 1) t = 1
                    for (c = 1; c <= 5; c += 2)
                        printf "%d ", byte(fill, c) * (1 - t) + byte(frame, c) * t > ppm
                    printf "%d ", int(a * 255 + 0.5) > pgm
                }
                print "" > ppm; print "" > pgm
            }
        }'
    # The top edge: the frame row over the fill; the centre: the fill alone.
    ppmmake "#$frame" 1 1 > "$tmp/frame.ppm"
    ppmmake "#$fill" 1 $((r - 1)) > "$tmp/fill.ppm"
    pnmcat -tb "$tmp/frame.ppm" "$tmp/fill.ppm" > "$tmp/top.ppm"
    pnmtopng "$tmp/top.ppm" > "$out/${name}_top.png"
    pamflip -tb "$tmp/top.ppm" | pnmtopng > "$out/${name}_bottom.png"
    pamflip -transpose "$tmp/top.ppm" | pnmtopng > "$out/${name}_left.png"
    pamflip -transpose "$tmp/top.ppm" | pamflip -lr | pnmtopng > "$out/${name}_right.png"
    ppmmake "#$fill" 1 1 | pnmtopng > "$out/${name}.png"
    for corner in top_left:null top_right:-lr bottom_left:-tb bottom_right:-r180; do
        where=${corner%%:*} flip=${corner#*:}
        if [ "$flip" = null ]; then
            cp "$tmp/corner.ppm" "$tmp/c.ppm"; cp "$tmp/corner.pgm" "$tmp/c.pgm"
        else
            pamflip "$flip" "$tmp/corner.ppm" > "$tmp/c.ppm"; pamflip "$flip" "$tmp/corner.pgm" > "$tmp/c.pgm"
        fi
        pnmtopng -alpha="$tmp/c.pgm" "$tmp/c.ppm" > "$out/${name}_${where}.png"
    done
}

# The panels behind each group of controls, the wells of the slots and the labelled buttons.
box panel 2A3038 3A434E 5
box slot 15181C 333B45 4
box button 3A4450 55616F 4

# A slot tells its state by three pictures, each a strip of five frames stacked in the order of
# the skin's slot state: empty, running, bypassed, not run by the arrangement, missing.
#
# The lamp, 8 x 8 per frame: an unlit socket, green, amber, a hollow grey ring, red. Arguments:
# colour, file, and "ring" for the hollow one.
lamp() {
    awk -v colour="$1" -v ppm="$tmp/$2.ppm" -v pgm="$tmp/$2.pgm" -v ring="${3:-}" '
        '"$colours"'
        BEGIN {
            print "P3", 8, 8, 255 > ppm
            print "P2", 8, 8, 255 > pgm
            for (y = 0; y < 8; y++) {
                for (x = 0; x < 8; x++) {
                    dx = x + 0.5 - 4; dy = y + 0.5 - 4; d = sqrt(dx * dx + dy * dy)
                    a = 3.5 - d + 0.5
                    if (a < 0) a = 0; if (a > 1) a = 1
                    # The ring keeps the outer 1.5 pixels of the disc.
                    if (ring != "") { inner = d - 1.5; if (inner < 0) inner = 0; if (inner > 1) inner = 1; a = a * inner }
                    printf "%d %d %d ", byte(colour, 1), byte(colour, 3), byte(colour, 5) > ppm
                    printf "%d ", int(a * 255 + 0.5) > pgm
                }
                print "" > ppm; print "" > pgm
            }
        }'
}
lamp 3A424C lamp0
lamp 40C060 lamp1
lamp E0A83A lamp2
lamp 8A94A0 lamp3 ring
lamp E04848 lamp4

# The slot's well, 90 x 30 per frame, with rounded corners of radius 4 and a one-pixel frame in
# the state's colour; a slot that does not run is hatched. Arguments: file, fill, frame, hatch
# colour ("" for none). The picture's alpha is the rounded box.
well() {
    awk -v ppm="$tmp/$1.ppm" -v pgm="$tmp/$1.pgm" -v fill="$2" -v frame="$3" -v hatch="$4" \
        -v w=90 -v h=30 -v r=4 '
        '"$colours"'
        BEGIN {
            print "P3", w, h, 255 > ppm
            print "P2", w, h, 255 > pgm
            for (y = 0; y < h; y++) {
                for (x = 0; x < w; x++) {
                    # Distance to the nearest corner centre, for pixels inside a corner square.
                    cx = x < r ? r : (x >= w - r ? w - r : x + 0.5)
                    cy = y < r ? r : (y >= h - r ? h - r : y + 0.5)
                    dx = x + 0.5 - cx; dy = y + 0.5 - cy; d = sqrt(dx * dx + dy * dy)
                    a = 1; t = 0
                    if ((x < r || x >= w - r) && (y < r || y >= h - r)) {
                        a = r - d + 0.5; if (a < 0) a = 0; if (a > 1) a = 1
                        t = d - (r - 1.5); if (t < 0) t = 0; if (t > 1) t = 1
                    } else if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                        t = 1
                    c = fill
                    if (hatch != "" && (x + y) % 6 < 2) c = hatch
                    for (k = 1; k <= 5; k += 2)
                        printf "%d ", byte(c, k) * (1 - t) + byte(frame, k) * t > ppm
                    printf "%d ", int(a * 255 + 0.5) > pgm
                }
                print "" > ppm; print "" > pgm
            }
        }'
}
well well0 15181C 333B45 ""
well well1 15181C 3F8F5A ""
well well2 1F1B12 B8902E ""
well well3 1A1D22 2C323A 22262C
well well4 241618 C24A4A ""

# The veil over a slot's name and lamp, the same size: the name of an empty slot is dimmed a
# little, that of a slot that does not run more; the other states show as they are.
veil() {
    ppmmake "#$2" 90 30 > "$tmp/$1.ppm"
    pamfunc -multiplier="$3" "$tmp/well0.pgm" > "$tmp/$1.pgm"
}
veil veil0 15181C 0.45
veil veil1 15181C 0
veil veil2 15181C 0
veil veil3 1A1D22 0.55
veil veil4 15181C 0

for strip in lamp well veil; do
    pnmcat -tb "$tmp/${strip}0.ppm" "$tmp/${strip}1.ppm" "$tmp/${strip}2.ppm" "$tmp/${strip}3.ppm" \
        "$tmp/${strip}4.ppm" > "$tmp/$strip.ppm"
    pnmcat -tb "$tmp/${strip}0.pgm" "$tmp/${strip}1.pgm" "$tmp/${strip}2.pgm" "$tmp/${strip}3.pgm" \
        "$tmp/${strip}4.pgm" > "$tmp/$strip.pgm"
done
pnmtopng -alpha="$tmp/lamp.pgm" "$tmp/lamp.ppm" > "$out/lamp.png"
pnmtopng -alpha="$tmp/well.pgm" "$tmp/well.ppm" > "$out/slot_states.png"
pnmtopng -alpha="$tmp/veil.pgm" "$tmp/veil.ppm" > "$out/slot_veil.png"

# The about box lives in a folder of its own and carries its own copy of the button.
mkdir -p About/Images
cp "$out"/button*.png About/Images/

# So does the generic editor of hosted plug-ins without an editor, with the chain's sliders.
mkdir -p Editors/Images
cp "$out"/slider_track.png "$out"/slider_lit.png "$out"/slider_thumb.png Editors/Images/
