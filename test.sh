#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: widgets on the
# offscreen platform, a private D-Bus session and an unlocked keyring, and a
# throw-away HOME so the user's own settings and keyring are never touched.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh

scratch=$(mktemp -d /tmp/quenbar-tests-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

dbus-run-session -- sh -c '
  echo -n test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  ctest --test-dir build --output-on-failure --timeout 600 -j "${QUENBAR_JOBS:-$(nproc)}" "$@"
' sh "$@"
