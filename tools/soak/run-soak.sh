#!/usr/bin/env bash
# The long kill-at-any-moment campaign (300 kills by default), run before a release: builds what the
# soak needs, gives it a private display and prints its table. Arguments go to soak.py
# (e.g. --kills 50 --seed 7). Run in a Wine prefix of your own (KORVANE_WINEPREFIX).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(bash "$ROOT/tools/build.sh" soak_driver soak_game soak_updater)
source "$ROOT/tools/env.sh"
source "$ROOT/tools/xsession.sh"
start_xsession
trap stop_xsession EXIT
python3 "$ROOT/tools/soak/soak.py" --build "$BUILD" --kills 300 "$@"
