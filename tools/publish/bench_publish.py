#!/usr/bin/env python3
"""Prints how long publishing takes: a full publish, an incremental one with nothing changed, and one
with a few changed files, over a generated game folder (removed afterwards).

    bench_publish.py [--files N] [--mib M]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

PUBLISHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'korvane_publish.py')


def make_game(root, files, total_bytes):
    size = max(1, total_bytes // files)
    block = os.urandom(size)
    for i in range(files):
        path = os.path.join(root, 'data%02d' % (i % 50), 'file%05d.pak' % i)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(i.to_bytes(8, 'little') + block[8:])
        os.utime(path, (1500000000, 1500000000))


def timed_publish(game, out, *extra):
    start = time.monotonic()
    subprocess.run([sys.executable, PUBLISHER, game, '--out', out, '--version', '1', '--quiet', *extra],
                   check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--files', type=int, default=2000)
    ap.add_argument('--mib', type=int, default=512)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix='korvane-bench-publish-')
    try:
        game, out = os.path.join(work, 'game'), os.path.join(work, 'out')
        make_game(game, args.files, args.mib << 20)
        mib = args.mib
        full = timed_publish(game, out)
        print('full publish          %7.2f s  %7.1f MiB/s  %7.0f files/s' % (full, mib / full, args.files / full))
        same = timed_publish(game, out, '--incremental')
        print('incremental, no change %6.2f s  %7.0f files/s' % (same, args.files / same))
        changed = max(1, args.files // 100)
        for i in range(changed):
            path = os.path.join(game, 'data%02d' % (i % 50), 'file%05d.pak' % i)
            with open(path, 'r+b') as f:
                f.write(b'changed!')
        part = timed_publish(game, out, '--incremental')
        print('incremental, %d changed %5.2f s' % (changed, part))
        linked = timed_publish(game, os.path.join(work, 'out-linked'), '--link')
        print('full publish, --link  %7.2f s  %7.1f MiB/s' % (linked, mib / linked))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
