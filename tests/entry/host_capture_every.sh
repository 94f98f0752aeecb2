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
# Missing folders are made, nested ones too.
"$host" --smoke --frames 2 --size 80x60 --appdata "$work/new/app/data" --capture-every 2 "$work/new/frames/x" \
  > "$work/out.txt"
[ -f "$work/new/frames/x/frame-0002.png" ] || { echo "the capture folder was not made"; exit 1; }
[ -d "$work/new/app/data" ] || { echo "the app-data folder was not made"; exit 1; }
# A folder that cannot be made is a bad option.
touch "$work/file"
status=0
"$host" --smoke --frames 1 --appdata "$work/file/data" > /dev/null 2> "$work/err.txt" || status=$?
[ "$status" = 2 ] && grep -q 'cannot make the folder' "$work/err.txt" || { echo "app data under a file: status $status"; exit 1; }
# A count that is not a whole number, or no folder after it, is a bad option.
if "$host" --capture-every x "$work/frames" > /dev/null 2>&1; then echo "accepted x"; exit 1; fi
status=0
"$host" --smoke --capture-every 2 > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || { echo "missing folder gave status $status"; exit 1; }
echo "capture-every: ok"
