#!/usr/bin/env bash
# Measures CI as a newcomer meets it: a clean clone of a revision (HEAD unless
# given), no compiler cache, every step pinned to two cores (QUENBAR_MEASURE_CORES,
# "0,1" unless set). Runs the steps of .ci/run one by one and reports each
# one's wall time and CPU time (user + system of the step and all it started).
# CPU time is what a busy machine changes least; on a quiet two-core machine
# the wall time is about half of it.
set -euo pipefail
source_repo=$(cd "$(dirname "$0")/.." && pwd)
revision=$(git -C "$source_repo" rev-parse --verify "${1:-HEAD}^{commit}")
cores=${QUENBAR_MEASURE_CORES:-0,1}

work=$(mktemp -d /tmp/quenbar-measure-XXXXXX)
trap 'rm -rf "$work"' EXIT
git clone -q --no-local --no-checkout "$source_repo" "$work/clone"
git -C "$work/clone" checkout -q --detach "$revision"

export CCACHE_DISABLE=1 CI=true
unset QUENBAR_JOBS
report="$work/report"
printf '%-16s %10s %10s\n' step wall_min cpu_min >"$report"

# Runs one step in the clone on the pinned cores; its output goes to a log
# kept only when it fails.
step() {
  local name=$1 times="$work/$1.time"
  shift
  if ! (cd "$work/clone" && /usr/bin/time -f '%e %U %S' -o "$times" \
          taskset -c "$cores" "$@" >"$work/$name.log" 2>&1); then
    cat "$report"
    echo "measure-ci.sh: step $name failed; its output ends:" >&2
    tail -n 60 "$work/$name.log" >&2
    exit 1
  fi
  awk -v name="$name" 'END { printf "%-16s %10.1f %10.1f\n", name, $1 / 60, ($2 + $3) / 60 }' \
    "$times" >>"$report"
}

echo "Measuring $revision on cores $cores in $work ..." >&2
step build-plain scripts/build.sh
step tests-plain ./test.sh
step build-sanitize scripts/build.sh --sanitize
step tests-sanitize ./test.sh --sanitize
awk 'NR > 1 { wall += $2; cpu += $3 } END { printf "%-16s %10.1f %10.1f\n", "total", wall, cpu }' \
  "$report" >>"$report"
cat "$report"
