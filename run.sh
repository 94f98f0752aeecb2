#!/usr/bin/env bash
# Sets up the machine, builds the engine in Release and runs the smoke game on the
# desktop host, which writes its last frame to out/frame.png.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCATAPAX_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
echo "built $(pwd)/build/release/libCatapax.so"
mkdir -p out
build/release/catapax-host --bundle assets --appdata out/appdata --frames 120 --size 480x320 \
  --events host/desktop/smoke-events.txt --capture out/frame.png
