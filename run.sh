#!/usr/bin/env bash
# Installs what is missing, builds, and runs Quenbar. With no arguments it
# serves a device on USB when one is connected, else the demo device.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
args=("$@")
if [ ${#args[@]} -eq 0 ]; then
  # idevice_id fails when usbmuxd, which finds devices on USB, does not answer.
  if ! devices=$(idevice_id -l 2>/dev/null); then
    echo "run.sh: usbmuxd does not answer (it starts when a device is plugged in), so no device on USB can be seen: starting the demo device." >&2
    args=(--demo)
  elif [ -z "$devices" ]; then
    echo "run.sh: no device is connected on USB: starting the demo device." >&2
    args=(--demo)
  fi
fi
exec build/bin/quenbar "${args[@]}"
