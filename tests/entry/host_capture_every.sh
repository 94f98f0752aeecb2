#!/bin/sh
# --capture-every N DIR writes every Nth frame as DIR/frame-NNNN.png, and nothing else.
set -eu
host=$1
work=$2
rm -rf "$work"
mkdir -p "$work/frames"
"$host" --smoke --frames 7 --size 80x60 --appdata "$work/appdata" --capture-every 3 "$work/frames" > "$work/out.txt"
got=$(cd "$work/frames" && ls | tr '\n' ' ')
[ "$got" = "frame-0003.png frame-0006.png " ] || { echo "frames written: $got"; exit 1; }
for f in "$work"/frames/*.png; do
  [ "$(identify -format '%wx%h' "$f")" = 80x60 ] || { echo "$f: wrong size"; exit 1; }
done
# A count that is not a whole number, or no folder after it, is a bad option.
if "$host" --capture-every x "$work/frames" > /dev/null 2>&1; then echo "accepted x"; exit 1; fi
status=0
"$host" --smoke --capture-every 2 > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || { echo "missing folder gave status $status"; exit 1; }
echo "capture-every: ok"
