#!/bin/sh
# The desktop host keeps the word of its --help and the README: a --capture or --record
# path that cannot be written, and an events file that is missing or does not read, exit
# 2 before any frame; a file that fails to write at the end exits 1 after the engine's
# stop has run (the game's stop save is there); --scene alone plays the sample scene.
set -u
scene_bundle=$4
work=$5
. "$(dirname "$0")/tiny_game.sh"
rm -rf "$work"
mkdir -p "$work/appdata"
cat > "$work/gamelogic.lua" <<'END'
stopped = {done = 1}
function updateValues() end
function createStartUpAssets() end
function update(dt) end
function gameResumed() end
function gamePaused() saveLuaFile("stopped.lua", "stopped", true) end
function calculatePlaytime() end
END
tiny_game "$work/bundle" "$work/gamelogic.lua"
printf '0 down 1 1\n' > "$work/events.txt"
printf '0 hop 1 1\n' > "$work/bad-events.txt"
mkdir "$work/folder"
while IFS='|' read -r option value reason; do
  status=0
  "$host" --bundle "$work/bundle" --appdata "$work/appdata" --frames 3 $option "$value" \
    > "$work/out.txt" 2> "$work/err.txt" || status=$?
  [ $status = 2 ] || fail "$option $value: exit $status, expected 2"
  grep -q -- "$reason" "$work/err.txt" || fail "$option $value: no reason given"
  grep -q '^frame ' "$work/out.txt" && fail "$option $value: frames were drawn"
  [ -e "$work/appdata/stopped.lua" ] && fail "$option $value: the game ran"
done <<END
--capture|$work/no/such/last.png|--capture: cannot write
--capture|$work/folder|--capture: cannot write
--record|$work/no/such/run.wav|--record: cannot write
--record|$work/folder|--record: cannot write
--events|$work/no/such/events.txt|--events
--events|$work/bad-events.txt|unknown command hop
END
[ -z "$(ls -A "$work/folder")" ] || fail "a file was left in the folder"

# A device that takes no bytes: the write fails after the frames, the stop ran first.
for option in --capture --record; do
  rm -f "$work/appdata/stopped.lua"
  status=0
  "$host" --bundle "$work/bundle" --appdata "$work/appdata" --frames 3 $option /dev/full \
    > "$work/out.txt" 2> "$work/err.txt" || status=$?
  [ $status = 1 ] || fail "$option /dev/full: exit $status, expected 1"
  [ -s "$work/appdata/stopped.lua" ] || fail "$option /dev/full: the game's stop did not run"
  grep -q '^catapax-host: .*/dev/full' "$work/err.txt" || fail "$option /dev/full: no reason given"
done

# --scene without --bundle plays the sample scene; --help says what it replaces.
status=0
"$host" --scene --frames 3 --appdata "$work/appdata" > "$work/out.txt" 2> "$work/err.txt" || status=$?
[ $status = 0 ] || fail "--scene alone: exit $status"
grep -q "bundle $scene_bundle," "$work/out.txt" || fail "--scene alone: not the sample scene's bundle"
"$host" --help > "$work/out.txt" 2> "$work/err.txt" || fail "--help failed"
grep -A1 -- '--scene    runs' "$work/out.txt" | grep -q 'the demo game' || fail "--help: --scene does not replace the demo"
grep -q 'smoke game' "$work/out.txt" && grep -A1 -- '--scene' "$work/out.txt" | grep -q 'smoke game' &&
  fail "--help: --scene replaces the smoke game"
echo "the host keeps its word"
