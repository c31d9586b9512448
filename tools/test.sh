#!/usr/bin/env bash
# Sets up (cached), builds and runs every test under Wine; exits non-zero when any test fails.
# Extra arguments go to ctest (e.g. -R link).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(bash "$ROOT/tools/build.sh")
source "$ROOT/tools/env.sh"
source "$ROOT/tools/xsession.sh"
start_xsession
trap stop_xsession EXIT
ctest --test-dir "$BUILD" --output-on-failure --timeout 900 "$@"
