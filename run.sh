#!/usr/bin/env bash
# Sets up the machine, builds the engine and the demo game in Release and plays the demo
# on the desktop host with a scripted drag and release: out/demo.png is the last frame,
# out/demo-frames/ every 30th frame, out/demo.wav what the game played.
# ./run.sh --window [HOST OPTIONS] plays it in an X11 window instead, by mouse and keys,
# until the window is closed or Escape is pressed.
set -euo pipefail
cd "$(dirname "$0")"
window=false
if [ "${1:-}" = --window ]; then
  window=true
  shift
elif [ $# -gt 0 ]; then
  echo "usage: ./run.sh [--window [HOST OPTIONS]]" >&2
  exit 2
fi
./setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCATAPAX_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
echo "built $(pwd)/build/release/libCatapax.so"
# The demo lays out its level in pixels for this size: larger, the tower is out of reach.
size=480x320
if $window; then
  exec build/release/catapax-host --window --appdata out/appdata --size "$size" "$@"
fi
rm -rf out/demo-frames
build/release/catapax-host --appdata out/appdata --frames 360 --size "$size" \
  --events demo/events.txt --capture out/demo.png --capture-every 30 out/demo-frames --record out/demo.wav
