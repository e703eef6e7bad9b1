#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: widgets on the
# offscreen platform, a private D-Bus session and an unlocked keyring, and a
# throw-away HOME so the user's own settings and keyring are never touched.
# With --sanitize as first argument: the same suite built with AddressSanitizer
# and UndefinedBehaviorSanitizer (build-asan/); with --tsan, under ThreadSanitizer
# (build-tsan/, not part of CI). Further arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")"
build=build
mode=
case "${1:-}" in
  --sanitize | --tsan) mode=$1; shift ;;
esac
if [ "$mode" = --sanitize ]; then
  build=build-asan
  # An impossible allocation fails as it would in the plain build (the memory
  # debugger's tests ask for one) instead of stopping the run.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:allocator_may_return_null=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
elif [ "$mode" = --tsan ]; then
  build=build-tsan
  # Every report fails its test and the run goes on to the end; an impossible
  # allocation fails as in the plain build. Qt is not
  # built for ThreadSanitizer, so what happens-before through its event queue,
  # locks and threads is unseen: tests/tsan.supp lists those reports.
  # A test's forked child may start threads (a relay's copy cut off by its
  # file size limit). TSAN_OPTIONS given by the caller (e.g.
  # log_path=DIR/tsan) come last.
  export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:history_size=4:allocator_may_return_null=1:die_after_fork=0:suppressions=$PWD/tests/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
fi
scripts/setup.sh
scripts/build.sh ${mode:+"$mode"}
# Many tests spend their time waiting on a process, a socket or the bus: CI
# runs two tests per core.
jobs=${QUENBAR_JOBS:-$(nproc)}
if [ "${CI:-}" = true ] && [ -z "${QUENBAR_JOBS:-}" ]; then
  jobs=$((2 * $(nproc)))
fi

# A bound on a hung test, per case: a test that runs a whole suite in one
# process (CI) gets it once per case it holds.
export QUENBAR_CASE_TIMEOUT=600

scratch=$(mktemp -d /tmp/quenbar-tests-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

dbus-run-session -- sh -c '
  build=$1 jobs=$2; shift 2
  echo -n test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  ctest --test-dir "$build" --output-on-failure --timeout "$QUENBAR_CASE_TIMEOUT" -j "$jobs" "$@"
' sh "$build" "$jobs" "$@"
