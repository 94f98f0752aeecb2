#!/bin/sh
# Runs the desktop host on the smoke game with a scripted touch, drag and typing, and
# checks the captured frame with ImageMagick (the square sits under the last touch) and
# the typed text, bytes for bytes.
set -eu
host=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cat > "$work/events.txt" <<'END'
# frame command arguments
2 down 40 30
3 text ok 😀
4 move 100 70
END
"$host" --smoke --frames 8 --size 160x120 --events "$work/events.txt" --appdata "$work/appdata" \
  --capture "$work/frame.png" --record "$work/audio.wav" > "$work/out.txt"
cat "$work/out.txt"
grep -q '^8 frames in' "$work/out.txt"
pixel() { convert "$work/frame.png" -format "%[pixel:p{$1}]" info:; }
expect() {
  got=$(pixel "$1")
  if [ "$got" != "$2" ]; then echo "pixel $1: $got, expected $2"; exit 1; fi
}
[ "$(identify -format '%wx%h' "$work/frame.png")" = 160x120 ] || { echo "wrong size"; exit 1; }
expect 100,70 'srgba(255,192,32,1)'
expect 92,62 'srgba(255,192,32,1)'
expect 108,70 'srgba(32,80,160,1)'
expect 40,30 'srgba(32,80,160,1)'
# A RIFF WAVE file, even when the game played nothing.
[ "$(head -c 4 "$work/audio.wav")" = RIFF ] || { echo "no WAV written"; exit 1; }
[ "$(grep '^text field: ' "$work/out.txt" | tail -n 1)" = "text field: ok 😀" ] ||
  { echo "typed text differs"; exit 1; }
echo "frame checked"
