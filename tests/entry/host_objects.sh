#!/bin/sh
# The desktop host on a game bundle made here (the frame's alpha is not checked: the
# background colour is cleared with alpha 0): a sprite sheet (picture and container),
# and a script that makes two static blocks, moves the camera and scales the world, and
# draws the scene with drawGameNative. The capture must hold each block at the pixels
# the script's numbers put it: screen = scale x (20 x metres - top-left).
set -eu
host=$1
pack=$2
chunkwriter=$3
shaders=$4
work=$5
rm -rf "$work"
b="$work/bundle/data"
mkdir -p "$b/images" "$b/scripts" "$b/scripts_common" "$b/shaders" "$work/plain" "$work/appdata"
cp -r "$shaders" "$b/shaders/"
/usr/bin/python3 - "$b/images/blocks.png" "$work/sheet.json" <<'END'
import json, sys
from PIL import Image
im = Image.new("RGBA", (16, 8), (0, 0, 0, 0))
for x in range(8):
    for y in range(8):
        im.putpixel((x, y), (220, 30, 30, 255))
        im.putpixel((x + 8, y), (30, 200, 60, 255))
im.save(sys.argv[1])
sprites = [{"name": "RED", "x": 0, "y": 0, "w": 8, "h": 8, "pivotX": 4, "pivotY": 4},
           {"name": "GREEN", "x": 8, "y": 0, "w": 8, "h": 8, "pivotX": 4, "pivotY": 4}]
json.dump({"files": {"data/images/blocks.dat": {"chunks": [
    {"tag": "SPRT", "version": 1, "image": "blocks.png", "sprites": sprites}]}}}, open(sys.argv[2], "w"))
END
/usr/bin/python3 "$chunkwriter" "$work/sheet.json" "$work/bundle"
cat > "$work/plain/gamelogic.lua" <<'END'
function updateValues() end
function createStartUpAssets()
  _G.res.createSpriteSheet(imagePath .. "/blocks.dat")
  objects.world = {}
  setBGColor(0, 0, 80)
  -- World pixels (40, 60) and (100, 80); the camera's corner at (10, 10), two screen pixels a world pixel.
  createBox("a", "RED", 2, 3, 0.4, 0.4, 0, 0, 0, true, false, 1)
  createBox("b", "GREEN", 5, 4, 0.4, 0.4, 0, 0, 0, true, false, 1)
  setTopLeft(10, 10)
  setWorldScale(2)
end
function update(dt) drawGameNative() end
function gamePaused() end
function gameResumed() end
function calculatePlaytime() end
function notifyEventManager() end
END
printf 'perShot = 1\n' > "$work/plain/starLimits.lua"
printf 'tower = {}\n' > "$work/plain/blocks.lua"
"$pack" "$work/plain/gamelogic.lua" "$b/scripts_common/gamelogic.lua"
"$pack" "$work/plain/starLimits.lua" "$b/scripts/starLimits.lua"
"$pack" "$work/plain/blocks.lua" "$b/scripts/blocks.lua"
"$host" --bundle "$work/bundle" --frames 3 --size 240x160 --appdata "$work/appdata" --capture "$work/frame.png" \
  > "$work/out.txt"
. "$(dirname "$0")/pixels.sh"
expect() { expect_pixel "$work/frame.png" "$1" "$2"; }
red='srgb(220,30,30)'
green='srgb(30,200,60)'
back='srgb(0,0,80)'
# a at 2 x (40 - 10, 60 - 10) = (60, 100), 16 pixels wide about its centre.
expect 60,100 "$red"
expect 53,93 "$red"
expect 66,106 "$red"
expect 51,100 "$back"
expect 68,100 "$back"
# b at 2 x (100 - 10, 80 - 10) = (180, 140).
expect 180,140 "$green"
expect 173,133 "$green"
expect 171,140 "$back"
echo "objects drawn where the script put them"
