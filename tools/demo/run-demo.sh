#!/usr/bin/env bash
# Shows the updater at work: a demo update server on a free loopback port serves a sample game whose
# world file changed; the updater (in a window, on Xvfb when there is no display) fetches it at a
# visible pace, a screenshot is taken mid-download, and the stand-in game is started. Ends by itself.
#   run-demo.sh BUILD_DIR [SKIN]   (tools/demo.sh calls it after building; SKIN: a sample skin of res/skins)
# With KORVANE_DEMO_DELTA=1 the world file is 64 MiB with a block index, the installed copy differs in
# 3 MiB of it, and the updater fetches only those ranges (screenshot updater-demo-delta.png).
# With KORVANE_DEMO_ROLLOUT=PERCENT the changed world file is release 1.0.1, rolled out to that share of
# the players with 1.0.0 (what is installed) as the fallback: the demo installation gets a fresh install
# id, and the updater either fetches the new world file (inside the share) or keeps its own (outside).
# With KORVANE_DEMO_PACKS=1 the world file stays and 600 small scripts changed; the mirror also holds
# them in packs, and the updater fetches them with a few range requests (screenshot updater-demo-packs.png).
# With KORVANE_DEMO_LIMIT=N the server sends at full speed and the player's switch /limit=N caps the
# download at N KiB/s (screenshot updater-demo-limit.png, whose speed line shows the cap).
# With KORVANE_DEMO_PROXY=1 a tinyproxy on loopback is set as the proxy of the Wine prefix's Internet
# settings (as Internet Options would set it) for the run: the updater reaches the server through it, and
# the demo prints the proxy's log lines and the updater's route line. The settings are put back afterwards.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:?usage: run-demo.sh BUILD_DIR}" && pwd)
source "$ROOT/tools/env.sh"
source "$ROOT/tools/xsession.sh"

SKIN=${2:-}
UPDATER="$BUILD/app/Korvane.exe"
SHOT_NAME=updater-demo
DELTA=${KORVANE_DEMO_DELTA:-0}
ROLLOUT=${KORVANE_DEMO_ROLLOUT:-}
[ "$DELTA" = 1 ] && SHOT_NAME=updater-demo-delta
PACKS=${KORVANE_DEMO_PACKS:-0}
[ "$PACKS" = 1 ] && SHOT_NAME=updater-demo-packs
if [ -n "$ROLLOUT" ]; then
  [[ "$ROLLOUT" =~ ^[0-9]+$ ]] && [ "$ROLLOUT" -le 100 ] || { echo "KORVANE_DEMO_ROLLOUT: a share from 0 to 100" >&2; exit 2; }
  SHOT_NAME=updater-demo-rollout
fi
LIMIT=${KORVANE_DEMO_LIMIT:-}
[ -n "$LIMIT" ] && SHOT_NAME=updater-demo-limit
[ -n "$SKIN" ] && UPDATER="$BUILD/app/skins/$SKIN/Korvane.exe" && SHOT_NAME="updater-demo-$SKIN"
GAME="$BUILD/tests/app/Game.exe"
SHOT="$BUILD/tests/app/window-shot.exe"
for f in "$UPDATER" "$GAME" "$SHOT"; do [ -f "$f" ] || { echo "missing $f: build first" >&2; exit 1; }; done

DEMO=$(mktemp -d /tmp/korvane-demo.XXXXXX)
OUT="$BUILD/demo"
mkdir -p "$OUT"
FOLDER=default
[ -n "$ROLLOUT" ] && FOLDER=1.0.1
MIRROR="$DEMO/served/qelo-pc-update/files/$FOLDER"
INSTALL="$DEMO/Program Files/QELO"
mkdir -p "$MIRROR/data" "$INSTALL/data"

server_pid=
proxy_pid=
SETTINGS_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections'
cleanup() {
  # wait reports the killed server's status; under set -e that must not skip the clean-up below
  [ -n "$server_pid" ] && { kill "$server_pid"; wait "$server_pid"; } 2>/dev/null || true
  if [ -n "$proxy_pid" ]; then
    { kill "$proxy_pid"; wait "$proxy_pid"; } 2>/dev/null || true
    wine reg delete "$SETTINGS_KEY" /v DefaultConnectionSettings /f >/dev/null 2>&1 || true
    [ -s "$DEMO/settings.reg" ] && wine regedit /S "$(winepath -w "$DEMO/settings.reg")" >/dev/null 2>&1 || true
  fi
  stop_xsession
  rm -rf "$DEMO"
}
trap cleanup EXIT

# The sample game: 30 small files, already installed, and a world file of 6 MiB that changed.
for i in $(seq -w 1 30); do
  printf 'Velmora sample data %s\n' "$i" > "$MIRROR/data/part$i.dat"
  cp "$MIRROR/data/part$i.dat" "$INSTALL/data/part$i.dat"
done
if [ "$DELTA" = 1 ]; then
  head -c 67108864 /dev/urandom > "$MIRROR/data/world.pak"
  cp "$MIRROR/data/world.pak" "$INSTALL/data/world.pak"
  dd if=/dev/urandom of="$INSTALL/data/world.pak" bs=1048576 count=3 seek=10 conv=notrunc status=none
  bash "$ROOT/tools/blockindex/build-native.sh" "$DEMO/korvane-blockindex"
  "$DEMO/korvane-blockindex" make "$MIRROR/data/world.pak" "$MIRROR/data/world.pak.blockindex" |
    awk '/head_bytes/ {print $2}' > "$DEMO/world.pak.head"
else
  head -c 6291456 /dev/urandom > "$MIRROR/data/world.pak"
  printf 'old world\n' > "$INSTALL/data/world.pak"
fi
WATCHED=world.pak?
if [ "$PACKS" = 1 ]; then
  cp "$MIRROR/data/world.pak" "$INSTALL/data/world.pak"
  mkdir -p "$MIRROR/scripts" "$INSTALL/scripts"
  for i in $(seq -w 1 600); do
    head -c $((4096 + 10 * 10#$i)) /dev/urandom > "$MIRROR/scripts/s$i.lua"
    printf -- '-- old script %s\n' "$i" > "$INSTALL/scripts/s$i.lua"
  done
  WATCHED=packs/
fi
cp "$GAME" "$INSTALL/Game.exe"
write_manifest() {
python3 - "$1" "$DEMO/world.pak.head" "$PACKS" "$ROOT/tools/publish" > "$DEMO/gameFiles.txt" <<'PY'
import hashlib, json, os, sys
sys.path.insert(0, sys.argv[4])
from packs import Packer
root = sys.argv[1]
head = int(open(sys.argv[2]).read()) if os.path.exists(sys.argv[2]) else 0
assets = {}
for folder, _, names in os.walk(root):
    for name in sorted(names):
        full = os.path.join(folder, name)
        rel = os.path.relpath(full, root).replace(os.sep, '\\')
        if rel == 'gameFiles.txt' or rel.endswith('.blockindex'):
            continue
        data = open(full, 'rb').read()
        assets[rel] = {'len': len(data), 'md5': hashlib.md5(data).hexdigest()}
        if os.path.exists(full + '.blockindex'):
            index = open(full + '.blockindex', 'rb').read()
            assets[rel].update(blockIndex=rel + '.blockindex', blockIndexLen=len(index),
                               blockIndexMd5=hashlib.md5(index).hexdigest(), blockIndexHeadLen=head,
                               blockIndexHeadMd5=hashlib.md5(index[:head]).hexdigest())
if sys.argv[3] == '1':  # the small files also in packs, as the publisher's --pack-below writes them
    small = [(p, a['len'], a['md5'], None, os.path.join(root, *p.split('\\'))) for p, a in sorted(assets.items())]
    for path, members in Packer(root, 1 << 20, 1 << 20).members(small).items():
        assets[path].update(members)
print(json.dumps({'assets': assets}, indent=1))
PY
mv "$DEMO/gameFiles.txt" "$1/gameFiles.txt"
}
write_manifest "$MIRROR"
if [ -n "$ROLLOUT" ]; then
  # The release players outside the share keep: the one installed.
  FALLBACK="$DEMO/served/qelo-pc-update/files/1.0.0"
  mkdir -p "$FALLBACK"
  cp -r "$INSTALL/data" "$FALLBACK/"
  write_manifest "$FALLBACK"
fi

# A visible pace: the server's, or the player's cap.
PACE=(--fault "/qelo-pc-update/files/$FOLDER/data/world.pak=slow:1048576"
      --fault "/qelo-pc-update/files/$FOLDER/packs/*=slow:131072")
SWITCHES=()
[ -n "$LIMIT" ] && PACE=() && SWITCHES=("/limit=$LIMIT")
python3 "$ROOT/tools/server/korvane_server.py" --mirror "/=$DEMO/served" --port 0 --port-file "$DEMO/port" \
  --max-seconds 300 "${PACE[@]}" 2>/dev/null &
server_pid=$!
for _ in $(seq 100); do [ -s "$DEMO/port" ] && break; sleep 0.05; done
[ -s "$DEMO/port" ] || { echo "demo server did not start" >&2; exit 1; }

if [ "${KORVANE_DEMO_PROXY:-0}" = 1 ]; then
  command -v tinyproxy >/dev/null || { echo "KORVANE_DEMO_PROXY: tinyproxy is not installed (tools/setup.sh)" >&2; exit 1; }
  proxy_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf 'Port %s\nListen 127.0.0.1\nTimeout 60\nLogFile "%s"\nLogLevel Info\nAllow 127.0.0.1\n' \
    "$proxy_port" "$DEMO/tinyproxy.log" > "$DEMO/tinyproxy.conf"
  tinyproxy -d -c "$DEMO/tinyproxy.conf" >/dev/null 2>&1 &
  proxy_pid=$!
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$proxy_port") 2>/dev/null && break; sleep 0.05; done
  # The record WinHTTP reads: kind, counter, flags (direct | fixed proxy), then proxy, bypass list and
  # script address, each as a length and its bytes. The old one is kept to be put back.
  wine regedit /E "$(winepath -w "$DEMO/settings.reg")" "${SETTINGS_KEY/HKCU/HKEY_CURRENT_USER}" >/dev/null 2>&1 || true
  record=$(python3 -c 'import struct, sys
p = sys.argv[1].encode()
r = struct.pack("<III", 0x46, 200, 3) + struct.pack("<I", len(p)) + p + struct.pack("<I", 0) + struct.pack("<I", 0)
print((r + bytes(32)).hex())' "127.0.0.1:$proxy_port")
  wine reg add "$SETTINGS_KEY" /v DefaultConnectionSettings /t REG_BINARY /d "$record" /f >/dev/null 2>&1
  echo "proxy of the Internet settings: 127.0.0.1:$proxy_port (tinyproxy)"
fi

start_xsession
export KORVANE_UPDATE_SERVER="http://127.0.0.1:$(cat "$DEMO/port")"
if [ -n "$ROLLOUT" ]; then
  mkdir -p "$DEMO/served/qelo-pc-update/version/1.0.0.9"
  printf '%s\nrollout share:%s release:1.0.1 fallback:1.0.0\n' "$KORVANE_UPDATE_SERVER/qelo-pc-update/files/1.0.1/" \
    "$ROLLOUT" > "$DEMO/served/qelo-pc-update/version/1.0.0.9/updates.txt"
fi
export KORVANE_INSTALL_DIR="Z:$(echo "$INSTALL" | tr / '\\')\\"
echo "demo server: $KORVANE_UPDATE_SERVER   installation: $INSTALL"

(cd "$DEMO" && timeout 120 wine "$UPDATER" "${SWITCHES[@]}" '{demo:1}' >"$DEMO/updater.log" 2>&1; echo $? > "$DEMO/exit") &
# Half-way through the world file, the window shows bytes, percentage and speed.
for _ in $(seq 300); do
  python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1]).read().decode())' \
    "$KORVANE_UPDATE_SERVER/__log" 2>/dev/null | grep -q "$WATCHED" && break
  [ -s "$DEMO/exit" ] && break
  sleep 0.1
done
if [ "$DELTA" = 1 ]; then sleep 1.5; else sleep 2.5; fi
# Taken through Wine, which draws on whichever display its first program found.
(cd "$OUT" && wine "$SHOT" GameUpdate "$SHOT_NAME.bmp" 5000 >/dev/null 2>&1) &&
  /usr/bin/convert "$OUT/$SHOT_NAME.bmp" "$OUT/$SHOT_NAME.png" && rm -f "$OUT/$SHOT_NAME.bmp" &&
  echo "screenshot: $OUT/$SHOT_NAME.png"

for _ in $(seq 1200); do [ -s "$DEMO/exit" ] && break; sleep 0.1; done
echo "updater exit code: $(cat "$DEMO/exit" 2>/dev/null || echo none)"
for _ in $(seq 50); do [ -s "$INSTALL/Game.exe.run.txt" ] && break; sleep 0.1; done
if [ -s "$INSTALL/Game.exe.run.txt" ]; then
  echo "game started:"; sed 's/^/  /' "$INSTALL/Game.exe.run.txt"
else
  echo "the game was not started" >&2; exit 1
fi
cmp -s "$MIRROR/data/world.pak" "$INSTALL/data/world.pak" && echo "world.pak updated and verified"
if [ -n "$ROLLOUT" ]; then
  grep -a 'rollout of' "$INSTALL/korvane.log" | sed 's/.*CheckVersion /  /'
  cmp -s "$FALLBACK/data/world.pak" "$INSTALL/data/world.pak" && echo "world.pak kept: release 1.0.0, outside the share"
fi
if [ "$PACKS" = 1 ]; then
  requests=$(python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1]).read().decode())' \
    "$KORVANE_UPDATE_SERVER/__log" 2>/dev/null)
  diff -rq "$MIRROR/scripts" "$INSTALL/scripts" >/dev/null &&
    echo "600 changed scripts updated and verified: $(grep -c '/packs/' <<<"$requests") range requests of packs," \
      "$(grep -c '/scripts/' <<<"$requests") of single scripts"
fi
if [ -n "$proxy_pid" ]; then
  grep -a 'Proxy for ' "$INSTALL/korvane.log" | sed 's/^.*Proxy for /  updater: Proxy for /' | head -3
  echo "  tinyproxy relayed $(grep -c 'Request (file descriptor' "$DEMO/tinyproxy.log" 2>/dev/null || echo 0) requests, e.g.:"
  grep -a 'Request (file descriptor' "$DEMO/tinyproxy.log" | head -3 | sed 's/^/    /'
fi
