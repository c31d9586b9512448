#!/usr/bin/env bash
# Paint benchmark of the UI engine under Wine: full repaints of a 565x298 updater-like window per
# second, and the CPU an idle window uses with its GIF spinner stopped and running. Prints figures only.
#   tools/bench/paint_bench.sh [build folder] [frames]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
frames="${2:-500}"
build=$(KORVANE_BUILD="${1:-$root/build-bench}" bash "$root/tools/build.sh" paint_bench)
source "$root/tools/env.sh"
pictures=$(mktemp -d /tmp/korvane-paint-bench.XXXXXX)
trap 'rm -rf "$pictures"; stop_xsession' EXIT
# Pictures of the updater's sizes: a busy photo-like background and a gradient bar.
convert -size 565x298 plasma:fractal -seed 7 -quality 90 "$pictures/background.jpg"
convert -size 19x518 gradient:'#3BA0FF-#0A4FA0' -rotate 90 "PNG24:$pictures/progress.png"
# The sample skin's spinner: 40x40, eight frames of 80 ms.
cp "$root/res/skins/launcher/spinner.gif" "$pictures/spinner.gif"
source "$root/tools/xsession.sh"
start_xsession
"$root/tools/wine-run.sh" "$build/tools/bench/paint_bench.exe" "Z:$(echo "$pictures" | tr / '\\')" "$frames"
