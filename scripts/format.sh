#!/usr/bin/env bash
# Formats the C++ sources of src/, tests/ and bench/ with .clang-format.
# With --check: changes nothing, lists the files that are not formatted and
# exits non-zero when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
case "${1:-}" in
  --check) check=true ;;
  "") ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
command -v clang-format >/dev/null 2>&1 || scripts/setup.sh
jobs=${QUENBAR_JOBS:-$(nproc)}
files() { git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h'; }

if ! $check; then
  files | xargs -0 -r -n 50 -P "$jobs" clang-format -i --style=file
  exit 0
fi
# clang-format reports each place that differs as "file:line:col: error: ...";
# a batch keeps only those lines (whole lines, so parallel batches do not mix)
# and says so when clang-format fails without one.
unformatted=$(files | xargs -0 -r -n 50 -P "$jobs" sh -c '
  out=$(clang-format --dry-run -Werror --style=file "$@" 2>&1 >/dev/null) && exit 0
  found=$(printf "%s\n" "$out" | grep -o "^[^ :][^:]*:[0-9]*:[0-9]*: error" | cut -d: -f1 | sort -u)
  printf "%s\n" "${found:-clang-format failed: $out}"' sh | sort -u)
if [ -n "$unformatted" ]; then
  echo "Not formatted (scripts/format.sh formats them):" >&2
  echo "$unformatted" >&2
  exit 1
fi
