#!/usr/bin/env bash
# Configures and builds into build/ (incremental after the first time).
# With --sanitize: the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/, without the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${QUENBAR_JOBS:-$(nproc)}
# Paths relative to the checkout, so that another clone on this machine reuses the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# CI builds once, from cold: line tables are enough for its stack traces,
# precompiled headers pay for themselves, and the benchmarks keep a target of
# their own ("benchmarks") instead of being part of the tests' build. A new
# compiler warning fails CI; a user's build (a newer compiler) only prints it.
ci=(-DCMAKE_COMPILE_WARNING_AS_ERROR=OFF)
if [ "${CI:-}" = true ]; then
  ci=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DQUENBAR_BENCH_IN_ALL=OFF -DQUENBAR_PRECOMPILE_HEADERS=ON
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
      -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
fi
if [ "${1:-}" = "--sanitize" ]; then
  # -O1 keeps the suite quick under the sanitizers; any undefined behaviour stops the test.
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENBAR_BUILD_BENCH=OFF "${ci[@]}" \
    -DCMAKE_CXX_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_C_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build build-asan -j "$jobs"
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${ci[@]}" >/dev/null
  cmake --build build -j "$jobs"
fi
