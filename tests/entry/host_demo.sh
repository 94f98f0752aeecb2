#!/bin/sh
# Plays the demo game on the desktop host with the demo's drag and release, and checks the
# frames with ImageMagick (the sky, the start menu's box, the character pulled back, then
# home again) and that the recording holds the tone after the release.
set -eu
host=$1
events=$2
work=$3
rm -rf "$work"
mkdir -p "$work/appdata" "$work/frames"
"$host" --frames 400 --size 480x320 --events "$events" --appdata "$work/appdata" \
  --capture "$work/last.png" --capture-every 30 "$work/frames" --record "$work/demo.wav" > "$work/out.txt"
cat "$work/out.txt"
pixel() { convert "$1" -format "%[pixel:p{$2}]" info:; }
expect() {
  got=$(pixel "$1" "$2")
  if [ "$got" != "$3" ]; then echo "$1 pixel $2: $got, expected $3"; exit 1; fi
}
sky='srgba(118,186,236,1)'
red='srgba(214,48,42,1)'
menu='srgba(96,62,34,1)'
expect "$work/frames/frame-0030.png" 240,170 "$sky"
expect "$work/frames/frame-0030.png" 240,60 "$menu"
expect "$work/frames/frame-0030.png" 96,236 "$red"
expect "$work/frames/frame-0090.png" 62,265 "$red"
expect "$work/frames/frame-0090.png" 96,236 "$sky"
expect "$work/frames/frame-0120.png" 96,236 "$red"
# The audio track is pulled in real time, not per frame: the recording starts silent and
# holds the tone somewhere after the release (300 frames before the run ends).
/usr/bin/python3 - "$work/demo.wav" <<'END'
import array, sys, wave
w = wave.open(sys.argv[1])
samples = array.array("h", w.readframes(w.getnframes()))
loud = [i for i, s in enumerate(samples) if abs(s) > 1000]
print("samples", len(samples), "first loud", loud[:1], "peak", max(map(abs, samples), default=0))
sys.exit(0 if loud and loud[0] > 0 and abs(samples[0]) == 0 else 1)
END
