#!/usr/bin/env bash
# Builds curl.exe for Windows (i686, Schannel, static) from the very curl source and configuration that
# tools/setup.sh builds the updater's library from, into the dependency cache, so a benchmark can set the
# Windows command line tool under Wine beside the updater's downloader. Benchmarks only: neither the
# normal set-up nor CI runs this. Prints the path of curl.exe; a second run only checks it is there.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/tools/env.sh"
OUT=$KORVANE_DEPS/curl-tool
if [ ! -f "$OUT/curl.exe" ]; then
  SRC=$(ls -d "$KORVANE_DEPS"/src/curl/curl-*/ 2>/dev/null | head -1)
  [ -n "$SRC" ] || { echo "no curl source in $KORVANE_DEPS/src/curl: run tools/setup.sh first" >&2; exit 1; }
  HOST=i686-w64-mingw32
  rm -rf "$OUT/build"
  mkdir -p "$OUT"
  # A copy of the source, cleaned of the library's build, so that build stays untouched.
  cp -a "$SRC" "$OUT/build"
  make -s -C "$OUT/build" distclean >/dev/null 2>&1 || true
  (cd "$OUT/build" && ./configure -q --host=$HOST --disable-shared --enable-static \
    --with-schannel --with-zlib=/usr/$HOST --without-libpsl --without-libidn2 --without-libssh2 \
    --without-nghttp2 --without-brotli --without-zstd --without-librtmp --disable-ldap --disable-ldaps \
    --disable-manual --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3 \
    --disable-imap --disable-smtp --disable-gopher --disable-mqtt --disable-smb \
    CC=$HOST-gcc-posix AR=$HOST-ar RANLIB=$HOST-ranlib >/dev/null)
  make -s -j"$(nproc)" -C "$OUT/build/lib" >/dev/null 2>&1
  # One file that runs in any prefix: the C runtime's threads and zlib linked in, as in the updater.
  make -s -j"$(nproc)" -C "$OUT/build/src" LDFLAGS="-all-static -L/usr/$HOST/lib" >/dev/null 2>&1
  cp "$OUT/build/src/curl.exe" "$OUT/curl.exe"
  rm -rf "$OUT/build"
fi
echo "$OUT/curl.exe"
