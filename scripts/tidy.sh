#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) on the C++ files a change touches: those that
# differ from BASE (default main), committed or not; a header is checked with
# the flags of a source of its folder. Fails when clang-tidy finds something.
# Uses build/compile_commands.json (scripts/build.sh makes it).
# With --all: every source and header of src/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${QUENBAR_JOBS:-$(nproc)}
command -v clang-tidy >/dev/null 2>&1 || { echo "tidy.sh: needs clang-tidy (apt-get install clang-tidy)" >&2; exit 1; }
[ -f build/compile_commands.json ] || scripts/build.sh

if [ "${1:-}" = "--all" ]; then
  git ls-files -z -- 'src/*.cpp' 'src/*.h' >build/tidy-files
else
  base=${1:-main}
  git diff -z --name-only --diff-filter=d "$(git merge-base "$base" HEAD)" -- \
    'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' >build/tidy-files
fi
[ -s build/tidy-files ] || { echo "tidy.sh: no C++ file changed."; exit 0; }
# One file per clang-tidy; its report is written at once, so parallel reports
# do not mix.
xargs -0 -n 1 -P "$jobs" sh -c '
  out=$(clang-tidy -p build --quiet "$1" 2>&1) && status=0 || status=$?
  printf "%s\n" "$out" | grep -v -E "^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^$" || true
  exit $status' sh <build/tidy-files
