#!/usr/bin/env bash
# Configures and builds into build/ (incremental after the first time).
# With --sanitize: the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/, without the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${QUENBAR_JOBS:-$(nproc)}
# Paths relative to the checkout, so that another clone on this machine reuses the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
if [ "${1:-}" = "--sanitize" ]; then
  # -O1 keeps the suite quick under the sanitizers; any undefined behaviour stops the test.
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENBAR_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_C_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build build-asan -j "$jobs"
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$jobs"
fi
