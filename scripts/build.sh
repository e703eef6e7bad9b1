#!/usr/bin/env bash
# Configures and builds into build/ (incremental after the first time).
# With --sanitize: the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/, without the benchmarks; with
# --tsan: the same with ThreadSanitizer into build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${QUENBAR_JOBS:-$(nproc)}
# Paths relative to the checkout, so that another clone on this machine reuses the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# CI builds once, from cold: line tables are enough for its stack traces,
# precompiled headers and unity builds (several sources compiled as one, which a
# developer's incremental build would pay for on every edit) pay for themselves,
# and the benchmarks keep a target of their own ("benchmarks") instead of being
# part of the tests' build. A new compiler warning fails CI; a user's build (a
# newer compiler) only prints it. CI compiles with clang, which compiles a unity unit
# in 35-43% less time than GCC (the whole build takes about 20% less CPU time),
# and runs each test suite as one process. Its plain pass is optimised at -O1,
# which compiles about a fifth faster than -O2 and runs the same tests.
ci=(-DCMAKE_COMPILE_WARNING_AS_ERROR=OFF -DCMAKE_UNITY_BUILD=OFF)
if [ "${CI:-}" = true ]; then
  ci=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUENBAR_TEST_PER_SUITE=ON
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DQUENBAR_BENCH_IN_ALL=OFF -DQUENBAR_PRECOMPILE_HEADERS=ON -DCMAKE_UNITY_BUILD=ON
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
      -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
fi
# Builds into $1 with the sanitizer flags $2, without the benchmarks; -O1
# keeps the suite quick under the sanitizers (-O0 builds a little cheaper but
# its tests cost more than that saves).
sanitized() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENBAR_BUILD_BENCH=OFF "${ci[@]}" \
    -DCMAKE_CXX_FLAGS="-O1 $2 -fno-omit-frame-pointer" -DCMAKE_C_FLAGS="-O1 $2 -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$2" -DCMAKE_SHARED_LINKER_FLAGS="$2" >/dev/null
  cmake --build "$1" -j "$jobs"
}
case "${1:-}" in
  # Any undefined behaviour stops the test.
  --sanitize) sanitized build-asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined" ;;
  # ThreadSanitizer, not part of CI: Qt itself is not instrumented.
  --tsan) sanitized build-tsan -fsanitize=thread ;;
  *)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${ci[@]}" >/dev/null
    cmake --build build -j "$jobs"
    ;;
esac
