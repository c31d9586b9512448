#!/usr/bin/env bash
# Draws the sample skin's pictures (committed; rerun after changing the colours the window check expects).
set -eu
cd "$(dirname "$0")"
convert -size 320x200 xc:'#20A040' -fill '#C04020' -draw 'rectangle 0,0 159,199' \
  -fill '#203060' -draw 'rectangle 0,0 319,39' PNG24:background.png
convert -size 200x16 xc:'#FF00FF' PNG24:bar.png
