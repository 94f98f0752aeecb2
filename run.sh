#!/usr/bin/env bash
# Sets up the machine, builds the engine and the demo game in Release and plays the demo
# on the desktop host with a scripted drag and release: out/demo.png is the last frame,
# out/demo-frames/ every 30th frame, out/demo.wav what the game played.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCATAPAX_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
echo "built $(pwd)/build/release/libCatapax.so"
rm -rf out/demo-frames
mkdir -p out/appdata out/demo-frames
build/release/catapax-host --appdata out/appdata --frames 360 --size 480x320 \
  --events demo/events.txt --capture out/demo.png --capture-every 30 out/demo-frames --record out/demo.wav
