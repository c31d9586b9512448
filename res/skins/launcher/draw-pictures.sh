#!/usr/bin/env bash
# Draws the pictures of the "launcher" sample skin into this folder (run by hand; results committed):
#   background.png 565x298  resource 113: backdrop with a title bar, the game's name and a trough for the bar
#   minimize.png    96x32   resource 20:  the minimise button, normal / hot / pushed side by side
#   close.png       96x32   resource 21:  the close button, likewise
#   spinner.gif     40x40   resource 30:  eight frames of a turning ring of dots, 80 ms each
#   check.png       32x16   resource 40:  the check box, clear / ticked side by side
#   bar.png        520x20   resource 2:   the progress bar's fill
#   repair.png     288x26   resource 50:  the repair button, normal / hot / pushed side by side
set -euo pipefail
cd "$(dirname "$0")"
CONVERT=/usr/bin/convert
FONT=$(fc-match -f '%{file}' 'WenQuanYi Micro Hei')
PNG="-depth 8 -define png:exclude-chunks=date,time"

"$CONVERT" -size 565x298 gradient:'#1d3b53'-'#0b1622' \
  -fill '#0a121c' -draw 'rectangle 0,0 564,31' \
  -fill '#2e8b9a' -draw 'rectangle 0,31 564,31' \
  -font "$FONT" -fill '#cfe8ef' -pointsize 15 -annotate +14+21 'VELMORA  游戏更新' \
  -fill '#e6f4f1' -pointsize 46 -gravity north -annotate +0+70 'VELMORA' -gravity northwest \
  -fill '#081019' -draw 'roundrectangle 20,248 543,271 5,5' \
  -stroke '#2e8b9a' -strokewidth 1 -fill none -draw 'roundrectangle 20,248 543,271 5,5' \
  $PNG PNG24:background.png

# A button sprite: $1 file, $2 hot fill, $3 pushed fill, $4 glyph drawing (in a 32x32 cell).
button() {
  "$CONVERT" -size 96x32 xc:'#0a121c' \
    -fill "$2" -draw 'rectangle 32,0 63,31' -fill "$3" -draw 'rectangle 64,0 95,31' \
    -stroke '#ffffff' -strokewidth 2 -fill none \
    -draw "$4" -draw "translate 32,0 $4" -draw "translate 64,0 $4" \
    -stroke none -fill '#2e8b9a' -draw 'rectangle 0,31 95,31' \
    $PNG PNG24:"$1"
}
button minimize.png '#24384a' '#16242f' 'line 11,16 21,16'
button close.png '#e81123' '#a50e1a' 'line 11,11 21,21 line 21,11 11,21'

frames=()
for i in $(seq 0 7); do
  args=()
  for d in $(seq 0 7); do
    read -r x y < <(awk -v a=$((d * 45)) 'BEGIN { r = a * 3.14159265 / 180; printf "%.1f %.1f\n", 20 + 13 * cos(r), 20 + 13 * sin(r) }')
    colour='#3c5a6e'
    [ "$d" -eq "$i" ] && colour='#ffcc00'
    args+=(-fill "$colour" -draw "circle $x,$y $(awk -v x="$x" 'BEGIN { printf "%.1f", x + 3.5 }'),$y")
  done
  "$CONVERT" -size 40x40 xc:none "${args[@]}" PNG32:frame$i.png
  frames+=("frame$i.png")
done
"$CONVERT" -dispose background -delay 8 "${frames[@]}" -loop 0 spinner.gif
rm -f frame*.png

"$CONVERT" -size 32x16 xc:none \
  -fill '#0f1d29' -stroke '#8fb8c8' -strokewidth 1 -draw 'rectangle 0.5,0.5 14.5,14.5' \
  -fill '#3cb371' -stroke '#3cb371' -draw 'rectangle 16.5,0.5 30.5,14.5' \
  -stroke '#ffffff' -strokewidth 2 -fill none -draw 'polyline 19,8 22,11 28,4' \
  $PNG PNG32:check.png

"$CONVERT" -size 20x520 gradient:'#00c8ff'-'#0078c8' -rotate 90 $PNG PNG24:bar.png

"$CONVERT" -size 288x26 xc:none -stroke '#2e8b9a' -strokewidth 1 \
  -fill '#12222f' -draw 'roundrectangle 0.5,0.5 95.5,25.5 4,4' \
  -fill '#1f3d50' -draw 'roundrectangle 96.5,0.5 191.5,25.5 4,4' \
  -fill '#0b1620' -draw 'roundrectangle 192.5,0.5 287.5,25.5 4,4' \
  $PNG PNG32:repair.png

identify background.png minimize.png close.png check.png bar.png repair.png
identify -format '%f frame %s: %wx%h %Tcs\n' spinner.gif | head -3
