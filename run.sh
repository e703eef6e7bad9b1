#!/usr/bin/env bash
# Installs what is missing, builds, and runs Quenbar. With no arguments it
# serves a device on USB when one is connected, else the demo device.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
args=("$@")
if [ ${#args[@]} -eq 0 ] && ! idevice_id -l 2>/dev/null | grep -q .; then
  args=(--demo)
fi
exec build/bin/quenbar "${args[@]}"
