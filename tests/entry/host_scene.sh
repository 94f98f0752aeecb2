#!/bin/sh
# Runs the desktop host on the sample scene and checks the captured frame with
# ImageMagick: cleared to opaque blue where nothing is drawn.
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
expect 0,0 'srgba(0,0,255,1)'
expect 159,119 'srgba(0,0,255,1)'
expect 80,60 'srgba(0,0,255,1)'
echo "frame checked"
