#!/usr/bin/env bash
# Runs the skin checker under Wine for the build: run-skin-check.sh CHECKER.exe SKIN_FOLDER STAMP.
# Problems go to the build log as "folder/skin.xml:LINE: error: ..."; the stamp is written only
# when there are none.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../env.sh"
checker=$1 dir=$2 stamp=$3
log=$(mktemp /tmp/korvane-skin-check.XXXXXX)
trap 'rm -f "$log"' EXIT
rm -f "$stamp"
# Output through a file: Wine's helper processes, started with the first program of a fresh
# wineserver, would otherwise keep the build's pipe open after the checker ended.
wine "$checker" "Z:$dir" </dev/null >"$log" 2>&1
status=$?
# Wine's own diagnostics do not matter here; the checker's lines name the skin folder.
grep -F -- "Z:$dir" "$log" | sed 's/^Z://' >&2
if [ "$status" -ne 0 ]; then
  grep -qF -- "Z:$dir" "$log" || { echo "skin check of $dir did not run (exit $status):" >&2; cat "$log" >&2; }
  exit 1
fi
touch "$stamp"
