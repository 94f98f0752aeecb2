#!/bin/sh
# Runs the desktop host on the sample scene for 60 frames with a tap on the status
# label at frame 30, and checks every 20th frame with ImageMagick: the scripted sprite
# moves one pixel per frame (its script adds its "step" parameter to translation2d on
# every update), and the label's text grows from "A" to "AB" once the tap is handled.
set -eu
host=$1
bundle=$2
work=$3
rm -rf "$work"
mkdir -p "$work/frames"
printf '30 down 112 97\n31 up 112 97\n' > "$work/events.txt"
"$host" --scene --bundle "$bundle" --frames 60 --size 160x120 --appdata "$work/appdata" \
  --events "$work/events.txt" --capture-every 20 "$work/frames" > "$work/out.txt" 2> "$work/err.txt"
cat "$work/out.txt" "$work/err.txt"
grep -q '^60 frames in' "$work/out.txt"
if grep -q '^E/' "$work/err.txt"; then echo "errors logged"; exit 1; fi
pixel() { convert "$work/frames/frame-$1.png" -format "%[pixel:p{$2}]" info:; }
expect() {
  got=$(pixel "$1" "$2")
  if [ "$got" != "$3" ]; then echo "frame $1, pixel $2: $got, expected $3"; exit 1; fi
}
# The first red pixel of row 60, where only the moving sprite is.
left() {
  convert "$work/frames/frame-$1.png" -crop 160x1+0+60 +repage txt:- | grep -m1 '#FF0000' | cut -d, -f1
}
blue='srgba(0,0,255,1)' white='srgba(255,255,255,1)'
# 16 pixels wide about its pivot, starting at x 70: left edge 62 + frames drawn.
for row in "0020 82" "0040 102" "0060 122"; do
  set -- $row
  got=$(left "$1")
  if [ "$got" != "$2" ]; then echo "frame $1: sprite's left edge at $got, expected $2"; exit 1; fi
done
# "A" at x 110..119 throughout; the second glyph from x 122 only after the tap.
expect 0020 112,97 "$white"
expect 0020 125,97 "$blue"
expect 0040 112,97 "$white"
expect 0040 125,97 "$white"
expect 0060 125,97 "$white"
echo "frames checked"
