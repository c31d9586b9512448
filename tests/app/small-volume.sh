#!/usr/bin/env bash
# Runs a test program with a small volume of its own: a size-limited tmpfs, mapped as a drive letter
# of the Wine prefix, both made here and removed afterwards. The program gets the drive as
# KORVANE_SMALL_VOLUME ("K:\") and a loopback update server (tools/wine-run.sh). Where no such volume
# can be made (mounting needs root), it says so and exits 77, which ctest reports as skipped.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/env.sh"
size=${KORVANE_SMALL_VOLUME_SIZE:-8m}
mount_point=$(mktemp -d /tmp/korvane-volume.XXXXXX)
letter=
cleanup() {
  [ -n "$letter" ] && rm -f "$WINEPREFIX/dosdevices/$letter"
  mountpoint -q "$mount_point" && umount "$mount_point"
  rmdir "$mount_point"
}
trap cleanup EXIT
trap "exit 143" TERM INT  # a timed-out run cleans up as well
if ! mount -t tmpfs -o "size=$size" korvane-volume "$mount_point" 2>/dev/null; then
  echo "SKIPPED: cannot mount a $size tmpfs here (mount -t tmpfs needs root); the disk-full cases did not run"
  exit 77
fi
for candidate in k l m n o p q r s t u v w x y; do
  if [ ! -e "$WINEPREFIX/dosdevices/$candidate:" ] && [ ! -L "$WINEPREFIX/dosdevices/$candidate:" ]; then
    letter="$candidate:"
    break
  fi
done
if [ -z "$letter" ] || ! ln -s "$mount_point" "$WINEPREFIX/dosdevices/$letter"; then
  echo "SKIPPED: no free drive letter in $WINEPREFIX/dosdevices; the disk-full cases did not run"
  letter=
  exit 77
fi
export KORVANE_SMALL_VOLUME="${letter^^}\\" KORVANE_WITH_SERVER=1
bash "$KORVANE_ROOT/tools/wine-run.sh" "$@"
