#!/usr/bin/env bash
# Configures and builds into build/ (incremental after the first time).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${QUENBAR_JOBS:-$(nproc)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
