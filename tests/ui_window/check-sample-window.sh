#!/usr/bin/env bash
# Shows the sample skin in a real window on an X display (a private Xvfb when none is running),
# finds the window by its title, takes a screenshot and checks chosen pixels, then drags the
# caption area and checks that the window moved.   usage: check-sample-window.sh skin_sample.exe
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/tools/env.sh"
source "$root/tools/xsession.sh"
KORVANE_XVFB_PID=
start_xsession
work=$(mktemp -d /tmp/korvane-sample.XXXXXX)
app_pid=
failures=0
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  # Only the display this script started; the Wine server is shared with other runs.
  [ -n "$KORVANE_XVFB_PID" ] && kill "$KORVANE_XVFB_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

wine "$exe" resource 60 </dev/null >"$work/app.log" 2>&1 &
app_pid=$!
# Wine may replace the X window while the skin drops the frame: take the one that stays.
geometry() { xdotool getwindowgeometry --shell "$wid" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)='; }
find_window() {
  wid=$(xdotool search --name '^Korvane skin sample$' 2>/dev/null | tail -1)
  [ -n "$wid" ] && geometry >/dev/null && [ -n "$(geometry)" ]
}
found=
for _ in $(seq 300); do
  if find_window; then
    sleep 1  # first paint
    find_window && found=1 && break
  fi
  sleep 0.1
done
if [ -z "$found" ]; then
  echo "FAIL: no window titled 'Korvane skin sample' on $DISPLAY"
  xwininfo -root -tree 2>&1 | grep -v 'has no name' | head -20
  head -20 "$work/app.log"
  exit 1
fi
eval "$(geometry)"
echo "window $wid at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$WIDTH" = 320 ] && [ "$HEIGHT" = 200 ] || fail "window is ${WIDTH}x$HEIGHT, the skin says 320x200"

import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/shot.png"
pixel() { convert "$work/shot.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }
# x y colour what
while read -r x y want what; do
  got=$(pixel "$x" "$y")
  [ "$got" = "$want" ] || fail "$what at $x,$y is #$got, expected #$want"
done <<'PIXELS'
5 5 203060 caption band of the background picture
30 120 C04020 left half of the background picture
300 120 20A040 right half of the background picture
25 65 FFCC00 label background colour
70 157 FF00FF progress bar, filled half
250 157 20A040 progress bar, empty half over the background
PIXELS

# A press in the caption area over the background is a caption hit: the window follows the drag.
xdotool mousemove $((X + 150)) $((Y + 20)) mousedown 1 sleep 0.3 \
  mousemove $((X + 170)) $((Y + 40)) sleep 0.3 mousemove $((X + 250)) $((Y + 80)) sleep 0.3 mouseup 1
sleep 0.5
old_x=$X old_y=$Y
eval "$(geometry)"
echo "after the drag: $X,$Y"
[ "$X" = $((old_x + 100)) ] && [ "$Y" = $((old_y + 60)) ] || fail "caption drag moved the window to $X,$Y, not $((old_x + 100)),$((old_y + 60))"

[ "$failures" = 0 ] && echo "sample window checks passed"
exit $((failures > 0))
