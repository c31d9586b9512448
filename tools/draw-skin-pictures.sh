#!/usr/bin/env bash
# Draws the updater skin's two pictures into res/ (run once by hand; the results are committed):
#   background.jpg  565x298, resource 113: dark backdrop with the game's name and a trough for the bar
#   progress.png    518x19,  resource 2:   the bar's fill, uniform along its length so stretching keeps colours
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT="$ROOT/res"
CONVERT=/usr/bin/convert   # the real ImageMagick, not a stand-in earlier on PATH
FONT=$(fc-match -f '%{file}' 'WenQuanYi Micro Hei')
mkdir -p "$OUT"

"$CONVERT" -size 565x298 gradient:'#14213d'-'#060912' \
  \( -size 565x298 radial-gradient:'#2b4a8a'-'#00000000' -alpha set -channel A -evaluate multiply 0.55 +channel \) \
  -compose over -composite \
  -fill '#0b1020' -draw 'roundrectangle 20,248 543,271 4,4' \
  -stroke '#3a4f7a' -strokewidth 1 -fill none -draw 'roundrectangle 20,248 543,271 4,4' -stroke none \
  -font "$FONT" -fill '#e8d9a8' -pointsize 54 -gravity north -annotate +0+48 'VELMORA' \
  -fill '#8fa3c8' -pointsize 16 -annotate +0+118 '微端更新器' \
  -quality 92 -sampling-factor 1x1 "$OUT/background.jpg"

"$CONVERT" -size 518x19 gradient:'#ffe27a'-'#d9861a' \
  -fill '#fff3c0' -draw 'line 0,1 517,1' \
  -depth 8 -define png:color-type=2 "$OUT/progress.png"

identify "$OUT/background.jpg" "$OUT/progress.png"
