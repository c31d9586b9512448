#!/usr/bin/env bash
# Makes (or with --clean removes) the release key fixture: two key pairs from minisign -G -W, and a
# sample file that minisign itself signed in both of its forms, for the updater to verify.
set -euo pipefail
dir=$1
rm -rf "$dir"
[ "${2:-}" = --clean ] && exit 0
mkdir -p "$dir"
cd "$dir"
for name in first second; do
  minisign -G -W -p "$name.pub" -s "$name.key" </dev/null >/dev/null
done
printf 'sample release file\r\n\0with a zero byte\n' >sample.bin
minisign -S -s first.key -m sample.bin -x sample.bin.minisig -t "file:sample.bin version:1.0.1.0 sequence:3" \
  </dev/null >/dev/null
minisign -S -l -s first.key -m sample.bin -x sample.bin.legacy.minisig -t "file:sample.bin sequence:3" \
  </dev/null >/dev/null
