#!/usr/bin/env bash
# Builds and runs the markup fuzzer under Wine and prints its figures.
# Usage: tools/fuzz/run-markup-fuzz.sh [inputs (300000)] [seed (20261213)] [build folder (build)]
# First proves that the guard heap is on (a read one byte past a block must crash), then runs
# the given number of mutated documents; exits non-zero on a crash or a broken invariant.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
inputs="${1:-300000}"
seed="${2:-20261213}"
build=$(KORVANE_BUILD="${3:-$root/build}" bash "$root/tools/build.sh" markup_fuzz) || exit 1
source "$root/tools/env.sh"
exe="$build/tools/fuzz/markup_fuzz.exe"
work="$(mktemp -d /tmp/markup-fuzz.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

if WINEDEBUG=-all timeout 120 wine "$exe" --check-guard >/dev/null 2>&1; then
  echo "run-markup-fuzz: the guard heap did not catch a read past a block" >&2
  exit 1
fi

start=$(date +%s)
if ! WINEDEBUG=-all timeout 3600 wine "$exe" "$inputs" "$seed" | tee report.txt || ! grep -q " inputs in " report.txt; then
  echo "run-markup-fuzz: FAILED after $(( $(date +%s) - start )) s" >&2
  if [ -f markup-fuzz-crash.bin ]; then
    cp markup-fuzz-crash.bin "$root/markup-fuzz-crash.bin"
    echo "run-markup-fuzz: crashing input kept in $root/markup-fuzz-crash.bin" >&2
  fi
  exit 1
fi
echo "run-markup-fuzz: no crash; $(( $(date +%s) - start )) s wall time under Wine (seed $seed)"
