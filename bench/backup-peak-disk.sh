#!/usr/bin/env bash
# The peak disk use of a backup: a device holding SIZE_MB of data (files of
# 16 MiB of random bytes) is backed up twice by quenbar-backup into a backups
# folder of its own, and during the second run, which receives every file
# anew beside the last complete backup, the size of that folder is sampled
# every 20 ms (du: a file counted once however many links it has, the
# blocks it takes on the disk). The device is the simulated one (the tool
# writes the backup itself) or, with --wire, the wire test device, whose
# backup service idevicebackup2 speaks to.
#
#   bench/backup-peak-disk.sh [--wire] [TOOL] [SIZE_MB] [FOLDER]
#
# TOOL defaults to build/bin/quenbar-backup, SIZE_MB to 1024, FOLDER (where
# the device and the backups folder are made) to $TMPDIR or /tmp.
set -euo pipefail
cd "$(dirname "$0")/.."
wire=
if [ "${1:-}" = --wire ]; then
  wire=1
  shift
fi
tool=$(realpath "${1:-build/bin/quenbar-backup}")
size_mb=${2:-1024}
work=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/backup-peak-XXXXXX")
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

udid=0a1b2c3d4e5f60718293a4b5c6d7e8f9012345ff
device=$work/devices/$udid
backups=$work/backups
mkdir -p "$device/BackupSource/MediaDomain/Media/DCIM/100APPLE" "$device/Media" "$backups"
: > "$device/Media/com.apple.itunes.lock_sync"
cat > "$device/device.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Values</key><dict>
<key>UniqueDeviceID</key><string>$udid</string><key>DeviceName</key><string>Bench iPhone</string>
<key>DeviceClass</key><string>iPhone</string><key>ProductType</key><string>iPhone3,1</string>
<key>ProductVersion</key><string>6.1.3</string><key>BuildVersion</key><string>10B329</string>
<key>SerialNumber</key><string>88041BENCH01</string></dict>
<key>Model</key><string>iPhone3,1</string><key>InterfaceType</key><integer>1</integer>
<key>Paired</key><true/><key>PairingValid</key><true/><key>PasscodeLocked</key><false/>
<key>Applications</key><dict/><key>BackupEncrypted</key><false/>
</dict></plist>
PLIST
for ((i = 1; i <= size_mb / 16; i++)); do
  head -c $((16 << 20)) /dev/urandom > "$device/BackupSource/MediaDomain/Media/DCIM/100APPLE/IMG_$i.JPG"
done

if [ -n "$wire" ]; then
  unset QUENBAR_SIMULATED_DEVICES
  coproc WIRE { exec build/tests/support/quenbar-wire-device "$work/mux.sock" "$device"; }
  server=$WIRE_PID
  read -r address <&"${WIRE[0]}"
  export "${address?}"
else
  export QUENBAR_SIMULATED_DEVICES=$work/devices
fi

used() { du -sB1 "$backups" 2>/dev/null | cut -f1 || true; }
backup() { "$tool" --backup --target "$udid" --root "$backups" > "$work/tool.log" 2>&1; }

backup || { cat "$work/tool.log"; exit 1; }
complete=$(used)
backup &
run=$!
peak=$complete
while kill -0 "$run" 2>/dev/null; do
  now=$(used)
  if [ -n "$now" ] && [ "$now" -gt "$peak" ]; then peak=$now; fi
  sleep 0.02
done
wait "$run" || { cat "$work/tool.log"; exit 1; }
after=$(used)
mb() { echo "$(($1 / 1000000)) MB"; }
kind="simulated device (the tool writes the backup)"
[ -n "$wire" ] && kind="wire test device (idevicebackup2)"
echo "$kind, ${size_mb} MiB of data, on $(findmnt -n -o FSTYPE -T "$backups")"
echo "last complete backup: $(mb "$complete"); peak during the next backup: $(mb "$peak"); after it: $(mb "$after")"
