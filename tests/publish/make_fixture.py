#!/usr/bin/env python3
"""Publishes the releases that publish_roundtrip_test reads with the update engine under Wine.

    make_fixture.py DIR          write DIR/game-v1, DIR/out (mirror folders v1, v2, p1, p2, z1, z2 and big),
                                 DIR/expected-v2.txt,
                                 DIR/keys/release.pub (v1 and v2 are signed with its key, v2 with an installer)
    make_fixture.py DIR --clean  remove DIR again (it holds a 1 GiB file)

v2 is published incrementally over a copy of v1's mirror, as a game team ships an update; p1 and p2 are
v1 and v2 again with packs of small files, z1 and z2 with compressed packs beside those.
"""
import hashlib
import os
import random
import shutil
import subprocess
import sys
import time

from support import OLD_TIME, make_tree, publish

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'publish'))
from signing import sign, signed_sequence, trusted_comment  # noqa: E402

BIG_SIZE = 1 << 30
BLOCK = 1 << 20


def game_v1():
    files = {'Game.exe': b'MZ' + bytes(range(256)) * 64, 'VERSION': b'1.0.0\r\n', 'empty.bin': b''}
    files.update({'data/level%02d.pak' % i: bytes([i]) * (1000 + 37 * i) for i in range(25)})
    files.update({
        '数据/存档.dat': '存档'.encode('utf-8') * 50,
        'maps/level 1.map': b'a blank in the name',
        'sound/音效#1.ogg': b'OggS' + b'\x01' * 300,
        'cfg/a.ini': b'[a]\nx=1\n',
        'docs/readme.txt': b'read me',
    })
    return files


# path in the manifest -> new content (None: removed); the set of changes a player must download
V2_EDITS = {
    'data/level03.pak': b'\xee' * (1000 + 37 * 3),   # same size, new bytes
    'cfg/a.ini': b'[a]\nx=2\ny=3\n',
    'data/level99.pak': b'new level',
    '新/新文件.txt': '新文件'.encode('utf-8'),
    'docs/readme.txt': None,
}


def write_big_file(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    block = bytearray(random.Random(8).randbytes(BLOCK))
    with open(path, 'wb') as f:
        for i in range(BIG_SIZE // BLOCK):
            block[:8] = i.to_bytes(8, 'little')  # no two blocks alike, so a misplaced block changes the digest
            f.write(block)


def must(run):
    if run.returncode != 0:
        sys.exit('publishing the fixture failed:\n' + run.stderr)


def main(argv):
    root = os.path.abspath(argv[0])
    shutil.rmtree(root, ignore_errors=True)
    if argv[1:] == ['--clean']:
        return 0
    out = os.path.join(root, 'out')
    files_dir = os.path.join(out, 'qelo-pc-update', 'files')

    keys = os.path.join(root, 'keys')
    os.makedirs(keys)
    key = os.path.join(keys, 'release.key')
    subprocess.run(['minisign', '-G', '-W', '-p', os.path.join(keys, 'release.pub'), '-s', key], check=True,
                   timeout=60, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)

    v1 = game_v1()
    make_tree(os.path.join(root, 'game-v1'), v1)
    must(publish(os.path.join(root, 'game-v1'), out, '--version', '1.0.0', '--mirror-folder', 'v1', '--quiet',
                 '--release-key', key))

    game_v2 = os.path.join(root, 'game-v2')
    shutil.copytree(os.path.join(root, 'game-v1'), game_v2)
    now = int(time.time()) - 5  # changed before this publish, after the last one
    for name, content in V2_EDITS.items():
        if content is None:
            os.remove(os.path.join(game_v2, *name.split('/')))
        else:
            make_tree(game_v2, {name: content}, mtime=now)
    shutil.copytree(os.path.join(files_dir, 'v1'), os.path.join(files_dir, 'v2'))
    must(publish(game_v2, out, '--version', '1.0.1', '--mirror-folder', 'v2', '--incremental', '--prune', '--quiet',
                 '--release-key', key))
    # An installer stand-in, signed as the publisher signs one (its Authenticode side is tested elsewhere).
    installer = os.path.join(files_dir, 'v2', 'vostInstall.exe')
    with open(installer, 'wb') as f:
        f.write(b'MZ installer stand-in')
    manifest = os.path.join(files_dir, 'v2', 'gameFiles.txt')
    sign(installer, key, trusted_comment('vostInstall.exe', '1.0.1', signed_sequence(manifest),
                                         pin=(hashlib.sha256(b'MZ installer stand-in').hexdigest(), 21)))
    with open(os.path.join(root, 'expected-v2.txt'), 'wb') as f:
        f.write(''.join(n.replace('/', '\\') + '\n' for n, c in sorted(V2_EDITS.items()) if c).encode('utf-8'))

    # The same two releases with packs of small files, the second over a copy of the first's mirror.
    must(publish(os.path.join(root, 'game-v1'), out, '--version', '1.0.0', '--mirror-folder', 'p1', '--quiet',
                 '--pack-below', '--pack-size', '16K'))
    shutil.copytree(os.path.join(files_dir, 'p1'), os.path.join(files_dir, 'p2'))
    must(publish(game_v2, out, '--version', '1.0.1', '--mirror-folder', 'p2', '--incremental', '--quiet',
                 '--pack-below', '--pack-size', '16K'))
    # And with compressed packs beside the plain ones.
    must(publish(os.path.join(root, 'game-v1'), out, '--version', '1.0.0', '--mirror-folder', 'z1', '--quiet',
                 '--pack-below', '--pack-size', '16K', '--zstd', '--zstd-level', '3'))
    shutil.copytree(os.path.join(files_dir, 'z1'), os.path.join(files_dir, 'z2'))
    must(publish(game_v2, out, '--version', '1.0.1', '--mirror-folder', 'z2', '--incremental', '--quiet',
                 '--pack-below', '--pack-size', '16K', '--zstd', '--zstd-level', '3'))
    # Compressed copies as the publisher makes them, for the updater's decoder: a file of several frames, a
    # small one, and one that does not compress (no copy).
    make_tree(os.path.join(root, 'game-zstd'), {
        'scripts/main.lua': ''.join('print("line %d of the game script")\n' % i for i in range(90000)).encode(),
        'Game.exe': b'MZ' + bytes(range(256)) * 64,
        'noise.bin': random.Random(9).randbytes(100000),
    })
    must(publish(os.path.join(root, 'game-zstd'), out, '--version', 'zstd', '--mirror-folder', 'zstd', '--zstd',
                 '--zstd-level', '3', '--quiet'))

    write_big_file(os.path.join(root, 'game-big', 'big', 'huge.bin'))
    must(publish(os.path.join(root, 'game-big'), out, '--version', 'big', '--mirror-folder', 'big', '--link',
                 '--quiet'))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
