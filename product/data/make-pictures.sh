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

# A framed box in nine pieces for IMAGE_GROUP_BOX: NAME_top_left.png ... NAME_bottom_right.png and
# NAME.png (the centre). The corners are rounded with radius R, antialiased through their alpha;
# a one-pixel frame runs round the box. Arguments: name, fill, frame (six hex digits each), R.
box() {
    name=$1 fill=$2 frame=$3 r=$4
    # The top-left corner: colour and alpha per pixel, from the distance to the corner's centre.
    awk -v r="$r" -v fill="$fill" -v frame="$frame" -v ppm="$tmp/corner.ppm" -v pgm="$tmp/corner.pgm" '
        function hex(s, i) { return index("0123456789abcdef", tolower(substr(s, i, 1))) - 1 }
        function byte(s, i) { return hex(s, i) * 16 + hex(s, i + 1) }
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

# A slot's lamp, 8 x 8 per frame, two frames stacked: off, then lit (a plug-in runs in the slot).
lamp() {
    awk -v colour="$1" -v ppm="$tmp/$2.ppm" -v pgm="$tmp/$2.pgm" '
        function hex(s, i) { return index("0123456789abcdef", tolower(substr(s, i, 1))) - 1 }
        function byte(s, i) { return hex(s, i) * 16 + hex(s, i + 1) }
        BEGIN {
            print "P3", 8, 8, 255 > ppm
            print "P2", 8, 8, 255 > pgm
            for (y = 0; y < 8; y++) {
                for (x = 0; x < 8; x++) {
                    dx = x + 0.5 - 4; dy = y + 0.5 - 4; a = 3.5 - sqrt(dx * dx + dy * dy) + 0.5
                    if (a < 0) a = 0; if (a > 1) a = 1
                    printf "%d %d %d ", byte(colour, 1), byte(colour, 3), byte(colour, 5) > ppm
                    printf "%d ", int(a * 255 + 0.5) > pgm
                }
                print "" > ppm; print "" > pgm
            }
        }'
}
lamp 3A424C off
lamp 40C060 on
pnmcat -tb "$tmp/off.ppm" "$tmp/on.ppm" > "$tmp/lamp.ppm"
pnmcat -tb "$tmp/off.pgm" "$tmp/on.pgm" > "$tmp/lamp.pgm"
pnmtopng -alpha="$tmp/lamp.pgm" "$tmp/lamp.ppm" > "$out/lamp.png"

# The about box lives in a folder of its own and carries its own copy of the button.
mkdir -p About/Images
cp "$out"/button*.png About/Images/
