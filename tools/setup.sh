#!/usr/bin/env bash
# One-time (cached) set-up of everything the build and the tests need on a Debian 12 machine:
# packages, static libcurl, libsodium, libzstd and GoogleTest for mingw, and a 32-bit Wine prefix of our own.
# A second run only checks the stamps and returns in seconds.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/tools/env.sh"; DEPS=$KORVANE_DEPS
mkdir -p "$DEPS"
log() { printf '[setup] %s\n' "$*" >&2; }
SUDO=; [ "$(id -u)" = 0 ] || SUDO=sudo

PKGS="mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix wine wine32:i386 xvfb xauth xdotool \
  rapidjson-dev libstb-dev libz-mingw-w64-dev cmake ninja-build locales fonts-wqy-microhei imagemagick \
  dpkg-dev python3 osslsigncode openssl nginx-light x11-apps x11-utils curl time minisign \
  autoconf automake libtool libsodium-dev g++ zstd tinyproxy"

packages_ok() {
  for p in $PKGS; do dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || return 1; done
}

if [ ! -f "$DEPS/.apt-done" ] || ! packages_ok; then
  log "installing packages"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO dpkg --add-architecture i386
  # deb-src entries, for the curl, libsodium, libzstd and googletest sources
  if [ -f /etc/apt/sources.list.d/debian.sources ] && ! grep -q 'deb-src' /etc/apt/sources.list.d/debian.sources; then
    $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
  fi
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list && ! grep -q '^deb-src' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $SUDO tee -a /etc/apt/sources.list >/dev/null
  fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends $PKGS >/dev/null
  touch "$DEPS/.apt-done"
fi

if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$'; then
  log "generating zh_CN.UTF-8 locale"
  $SUDO sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi

PREFIX="$DEPS/mingw"           # static libraries built for i686-w64-mingw32
mkdir -p "$PREFIX/include"
# The header-only libraries come from Debian's packages; the cross compiler must not see all of /usr/include.
ln -sfn /usr/include/rapidjson "$PREFIX/include/rapidjson"
ln -sfn /usr/include/stb "$PREFIX/include/stb"
HOST=i686-w64-mingw32

if [ ! -f "$PREFIX/lib/libcurl.a" ]; then
  log "building static libcurl (Schannel) for mingw"
  rm -rf "$DEPS/src/curl"; mkdir -p "$DEPS/src/curl"
  (cd "$DEPS/src/curl" && apt-get source -qq curl >/dev/null 2>&1)
  cd "$DEPS/src/curl"/curl-*/
  ./configure -q --host=$HOST --prefix="$PREFIX" --disable-shared --enable-static \
    --with-schannel --with-zlib=/usr/$HOST --without-libpsl --without-libidn2 --without-libssh2 \
    --without-nghttp2 --without-brotli --without-zstd --without-librtmp --disable-ldap --disable-ldaps \
    --disable-manual --disable-docs --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3 \
    --disable-imap --disable-smtp --disable-gopher --disable-mqtt --disable-smb \
    CC=$HOST-gcc-posix AR=$HOST-ar RANLIB=$HOST-ranlib >/dev/null
  make -s -j"$(nproc)" -C lib >/dev/null 2>&1
  make -s -C lib install >/dev/null
  make -s -C include install >/dev/null
  cd "$ROOT"
fi

if [ ! -f "$PREFIX/lib/libsodium.a" ]; then
  log "building static libsodium for mingw"
  rm -rf "$DEPS/src/sodium"; mkdir -p "$DEPS/src/sodium"
  (cd "$DEPS/src/sodium" && apt-get source -qq libsodium >/dev/null 2>&1)
  cd "$DEPS/src/sodium"/libsodium-*/
  # Debian's source carries no generated configure script.
  autoreconf -fi >/dev/null 2>&1
  # No stack protector: it would pull in libssp, which the static runtime does not carry.
  ./configure -q --host=$HOST --prefix="$PREFIX" --disable-shared --enable-static --disable-ssp \
    CC=$HOST-gcc-posix AR=$HOST-ar RANLIB=$HOST-ranlib >/dev/null
  make -s -j"$(nproc)" >/dev/null 2>&1
  make -s install >/dev/null
  cd "$ROOT"
fi

if [ ! -f "$PREFIX/lib/libzstd.a" ]; then
  log "building static libzstd for mingw"
  rm -rf "$DEPS/src/zstd"; mkdir -p "$DEPS/src/zstd"
  # A mirror may list a newer source than it still carries: take the first version it hands out.
  (cd "$DEPS/src/zstd" && apt-get source -qq libzstd >/dev/null 2>&1 ||
    for v in $(apt-cache showsrc libzstd | sed -n 's/^Version: //p' | sort -r -V); do
      rm -rf ./*; apt-get source -qq "libzstd=$v" >/dev/null 2>&1 && break
    done)
  cd "$DEPS/src/zstd"/libzstd-*/lib
  # Single-threaded, no legacy formats, no assembly: the updater only reads its own publisher's frames.
  make -s -j"$(nproc)" libzstd.a CC=$HOST-gcc-posix AR=$HOST-ar \
    ZSTD_LEGACY_SUPPORT=0 ZSTD_NO_ASM=1 ZSTD_LIB_DEPRECATED=0 >/dev/null 2>&1
  make -s install-static install-includes PREFIX="$PREFIX" >/dev/null
  cd "$ROOT"
fi

if [ ! -f "$PREFIX/lib/libgtest.a" ]; then
  log "building GoogleTest for mingw"
  rm -rf "$DEPS/src/gtest"; mkdir -p "$DEPS/src/gtest"
  (cd "$DEPS/src/gtest" && apt-get source -qq googletest >/dev/null 2>&1)
  src=$(ls -d "$DEPS/src/gtest"/googletest-*/ | head -1)
  cmake -S "$src" -B "$DEPS/src/gtest/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -Dgtest_disable_pthreads=OFF \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$DEPS/src/gtest/build" >/dev/null
  cmake --install "$DEPS/src/gtest/build" >/dev/null
fi

if [ ! -f "$WINEPREFIX/.prefix-done" ]; then
  log "creating the 32-bit Wine prefix"
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
  touch "$WINEPREFIX/.prefix-done"
fi
# wineboot links the shell folders (Desktop, Documents, ...) to the host's home; make them plain folders
# inside the prefix so that programs under test (a desktop shortcut, say) never write into the host's home.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$link" ]; then rm -f "$link"; mkdir -p "$link"; fi
done
log "ready"
