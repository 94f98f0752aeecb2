#!/usr/bin/env bash
# Sets up the machine, builds the engine in Release and runs its main job.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCATAPAX_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
echo "built $(pwd)/build/release/libCatapax.so"
