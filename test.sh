#!/usr/bin/env bash
# Sets up the machine, builds Debug with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test, then runs the threaded tests again under ThreadSanitizer, and last
# searches the Release library that ./run.sh builds for the build's secrets.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh

jobs=$(nproc)
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCATAPAX_SANITIZE=ON -DCATAPAX_TESTS=ON >/dev/null
cmake --build build/test -j "$jobs"
(cd build/test && ctest --output-on-failure -j "$jobs" --timeout 600)

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCATAPAX_TSAN=ON -DCATAPAX_TESTS=ON >/dev/null
cmake --build build/tsan -j "$jobs"
(cd build/tsan && TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} ctest --output-on-failure -j "$jobs" --timeout 600 --no-tests=ignore)

# The optimiser must not gather a secret into data: the Release library and its one test.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCATAPAX_TESTS=ON >/dev/null
cmake --build build/release -j "$jobs" --target Catapax test_library
(cd build/release && ctest --output-on-failure --timeout 600 -R '^LibraryKeys\.')
