#!/bin/sh
# Plain saves land in the bundle folder, the app's data folder on the desktop host,
# whatever the working folder: a run from a folder outside the bundle that has a data/
# of its own writes nothing there. Encrypted saves stay in the app-data folder.
set -eu
work=$4
. "$(dirname "$0")/tiny_game.sh"
rm -rf "$work"
mkdir -p "$work/elsewhere/data" "$work/game"
cat > "$work/game/gamelogic.lua" <<'END'
plain = {level = 3, name = "plain"}
secret = {coins = 7}
function updateValues() end
function createStartUpAssets()
  saveLuaFile("plain.lua", "plain", false)
  saveLuaFile("secret.lua", "secret", true)
end
function update(dt) end
function gameResumed() end
function gamePaused() end
function calculatePlaytime() end
END
tiny_game "$work/game/bundle" "$work/game/gamelogic.lua"
status=0
(cd "$work/elsewhere" && "$host" --bundle ../game/bundle --appdata ../game/appdata --frames 2) \
  > "$work/out.txt" 2> "$work/err.txt" || status=$?
[ $status = 0 ] || fail "exit $status"
grep -q 'for writing' "$work/err.txt" && fail "a save failed"
[ -z "$(ls -A "$work/elsewhere/data")" ] || fail "a save landed in the working folder"
grep -qx 'level = 3' "$work/game/bundle/data/plain.lua" || fail "the plain save is not in the bundle"
grep -qx 'name = "plain"' "$work/game/bundle/data/plain.lua" || fail "the plain save lost its name"
[ -s "$work/game/appdata/secret.lua" ] || fail "the encrypted save is not in the app-data folder"
grep -q coins "$work/game/appdata/secret.lua" && fail "the encrypted save is plain text"
echo "plain saves land in the bundle"
