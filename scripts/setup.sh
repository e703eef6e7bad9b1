#!/usr/bin/env bash
# Installs every Debian package Quenbar builds, tests or runs with. Idempotent:
# only missing packages are installed, without questions.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  clang libclang-rt-14-dev
  qt6-base-dev libgl-dev
  libimobiledevice-dev libimobiledevice-utils libplist-dev libusbmuxd-dev ifuse fuse bindfs libfuse-dev
  usbmuxd
  libgpod-dev libglib2.0-dev
  libexif-dev libjpeg-dev
  libvips-tools
  libsqlite3-dev sqlite3
  libssl-dev openssl
  libsecret-1-dev libsecret-tools gnome-keyring
  libqpdf-dev
  libasound2-dev
  dbus dbus-x11 xvfb xauth
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-format
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup.sh: installing packages needs root, and sudo is not available." >&2
    echo "Run this script as root, or install them yourself: ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
