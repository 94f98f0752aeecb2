#!/bin/sh
# Runs the desktop host on the sample scene and checks the captured frame with
# ImageMagick: cleared to opaque blue where nothing is drawn, the sample's sprites and
# label where the scene places them.
set -eu
host=$1
bundle=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
"$host" --scene --bundle "$bundle" --frames 30 --size 160x120 --appdata "$work/appdata" \
  --capture "$work/frame.png" > "$work/out.txt" 2> "$work/err.txt"
cat "$work/out.txt" "$work/err.txt"
grep -q '^30 frames in' "$work/out.txt"
if grep -q '^E/' "$work/err.txt"; then echo "errors logged"; exit 1; fi
pixel() { convert "$work/frame.png" -format "%[pixel:p{$1}]" info:; }
expect() {
  got=$(pixel "$1")
  if [ "$got" != "$2" ]; then echo "pixel $1: $got, expected $2"; exit 1; fi
}
[ "$(identify -format '%wx%h' "$work/frame.png")" = 160x120 ] || { echo "wrong size"; exit 1; }
blue='srgba(0,0,255,1)' red='srgba(255,0,0,1)' green='srgba(0,255,0,1)'
yellow='srgba(255,255,0,1)' white='srgba(255,255,255,1)'
expect 0,0 "$blue"
expect 159,119 "$blue"
expect 80,60 "$blue"
# Back: red 16 x 16 about its pivot at (40, 30); Front, later in the tree, green at (44, 34).
expect 31,21 "$blue"
expect 32,22 "$red"
expect 40,30 "$green"
expect 51,41 "$green"
expect 52,42 "$blue"
# The hud layer's camera: yellow 32 x 8 from (100, 10).
expect 100,10 "$yellow"
expect 131,17 "$yellow"
expect 132,17 "$blue"
# Title: "AB" with its baseline at y 90 from x 20, glyphs 10 x 8 two pixels apart.
expect 24,83 "$blue"
expect 20,84 "$white"
expect 29,91 "$white"
expect 30,87 "$blue"
expect 32,87 "$white"
expect 42,87 "$blue"
echo "frame checked"
