#!/bin/sh
# A game made from docs/making-a-game.md alone: the blocks marked own-game run in order,
# as they stand there, with the guide's names set to this build. The last frame must show
# the square where the touch was (and a run without the touch at its start), the log only
# the errors the guide names; the failures the guide quotes must read as quoted. The
# scene game of the guide's section 6 must move its square and print from its handler.
set -eu
host=$1
pack=$2
source_dir=$3
work=$4
. "$(dirname "$0")/pixels.sh"
guide="$source_dir/docs/making-a-game.md"
rm -rf "$work"
mkdir -p "$work/build"
ln -s "$host" "$work/build/catapax-host"
ln -s "$pack" "$work/build/catapax-pack"
fail() { echo "$1"; cat "$work/out.txt" "$work/err.txt"; exit 1; }

awk '/^<!-- own-game -->$/ { marked++; armed = 1; next }
     armed && /^```sh$/ { blocks++; inside = 1; armed = 0; next }
     armed { armed = 0 }
     inside && /^```$/ { inside = 0; next }
     inside { print }
     END { if (!marked || blocks != marked) { print "marked " marked ", sh blocks " blocks > "/dev/stderr"; exit 1 } }' \
  "$guide" > "$work/steps.sh"

game="$work/mygame"
# Debian's Python, which has PIL; another python3 may come first on PATH.
PATH=/usr/bin:$PATH CATAPAX="$source_dir" BUILD="$work/build" GAME="$game" sh -eu "$work/steps.sh" \
  > "$work/out.txt" 2> "$work/err.txt" || fail "the guide's steps failed"
grep -q '^10 frames in' "$work/out.txt" || fail "not 10 frames"
grep -qx 'srgb(255,160,0)' "$work/out.txt" || fail "the guide's pixel line differs"
square='srgb(255,160,0)'
back='srgb(0,0,80)'
# 16 pixels about the touch, nothing beside them or at the start.
for p in 200,150 192,142 207,157; do expect_pixel "$game/last.png" $p "$square"; done
for p in 191,150 208,150 40,40; do expect_pixel "$game/last.png" $p "$back"; done
# The only errors are the two the guide shows.
grep '^E/' "$work/err.txt" > "$work/errors.txt" || true
printf '%s\n' 'E/: Unable to load lua file scripts/starLimits.lua: Failed to open data/scripts/starLimits.lua' \
  'E/: Unable to load lua file scripts/blocks.lua: Failed to open data/scripts/blocks.lua' |
  cmp -s - "$work/errors.txt" || fail "other errors in the log"
while IFS= read -r line; do
  grep -qxF -- "    $line" "$guide" || fail "not in the guide: $line"
done < "$work/errors.txt"

# The scene game: the handler printed through _G.print, the square 20 pixels on, x 52..67.
grep -qx 'square starts at 40' "$work/out.txt" || fail "the scene's attach handler did not print"
scene_back='srgb(0,0,255)'
for p in 60,40 52,40 67,40; do expect_pixel "$game/scene.png" $p "$square"; done
for p in 51,40 68,40 40,40; do expect_pixel "$game/scene.png" $p "$scene_back"; done
# Its handlers misspelled or in no file: the first line of each is the guide's.
cp "$game/scene/data/main.json" "$work/main.json"
for path in play.square.mvoe levels.step; do
  sed "s/play\.square\.move/$path/" "$work/main.json" > "$game/scene/data/main.json"
  "$host" --scene --bundle "$game/scene" --appdata "$game/scene-appdata" --frames 2 \
    > "$work/out.txt" 2> "$work/err.txt" || fail "$path: the scene did not play on"
  grep -m1 '^E/' "$work/err.txt" > "$work/first.txt" || fail "$path: nothing logged"
  grep -qxF -- "    $(cat "$work/first.txt")" "$guide" || fail "$path: not in the guide: $(cat "$work/first.txt")"
done
cp "$work/main.json" "$game/scene/data/main.json"

# Without the touch the square stays where it starts.
"$host" --bundle "$game/bundle" --appdata "$game/appdata" --frames 3 --capture "$work/first.png" \
  > "$work/out.txt" 2> "$work/err.txt" || fail "the run without events failed"
expect_pixel "$work/first.png" 40,40 "$square"
expect_pixel "$work/first.png" 200,150 "$back"

# The guide's quoted failures, line for line.
quoted() {
  grep -F -- "$1" "$work/err.txt" > /dev/null || fail "not in the log: $1"
  grep -F -- "$1" "$guide" > /dev/null || fail "not in the guide: $1"
}
sed 's/res\.drawSprite(/res.drawSprit(/' "$game/gamelogic.lua" > "$work/typo.lua"
"$pack" "$work/typo.lua" "$game/bundle/data/scripts_common/gamelogic.lua"
status=0
"$host" --bundle "$game/bundle" --appdata "$game/appdata" --frames 3 > "$work/out.txt" 2> "$work/err.txt" || status=$?
[ $status = 1 ] || fail "script error: exit $status, expected 1"
grep -q '^the engine failed after 1 frames' "$work/out.txt" || fail "the run did not stop after the first frame"
quoted 'E/Framework: Throwable from mainloop, exiting...'
quoted "Message: [string \"data/scripts_common/gamelogic.lua\"]:13: attempt to call field 'drawSprit' (a nil value)"

rm "$game/bundle/data/scripts_common/gamelogic.lua"
status=0
"$host" --bundle "$game/bundle" --appdata "$game/appdata" --frames 3 > "$work/out.txt" 2> "$work/err.txt" || status=$?
[ $status = 1 ] || fail "no game logic: exit $status, expected 1"
while IFS= read -r line; do quoted "$line"; done <<'END'
E/: Unable to compile data/scripts_common/gamelogic.lua: Failed to open data/scripts_common/gamelogic.lua
E/Framework: Throwable from initialization, exiting...
Message: Failed to open data/scripts_common/gamelogic.lua
catapax-host: the engine did not start
END
echo "the guide's game plays"
