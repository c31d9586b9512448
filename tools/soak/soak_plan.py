"""The soak's two releases: the installation as a player has it (old) and the release on the mirror
(new), chosen so that one update mixes every way a file arrives: whole files, files resumed from
bytes an earlier run kept, files assembled from their old copy and fetched blocks, files a running
program holds (renamed aside), and the updater's own program."""
import os
import random
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
VERSION = '1.0.1'

# How each listed file changes from old to new; the kinds name the rows of the soak's table.
UNCHANGED, WHOLE, RESUMED, DELTA, IN_USE, UPDATER = 'unchanged', 'whole', 'resumed', 'delta', 'in use', 'updater'


class Release:
    """Listed files: path relative to the installation ('/' separated) -> bytes, for old and new."""

    def __init__(self):
        self.old, self.new, self.kind = {}, {}, {}

    def add(self, path, kind, old, new):
        self.old[path], self.new[path], self.kind[path] = old, new, kind

    def of_kind(self, *kinds):
        return sorted(p for p, k in self.kind.items() if k in kinds)


def _changed_blocks(rng, old, count, size):
    """old with count runs of size bytes replaced: most blocks stay, so a delta fetches little."""
    new = bytearray(old)
    for i in range(count):
        at = (len(old) // count) * i + rng.randrange(len(old) // count - size)
        new[at:at + size] = rng.randbytes(size)
    return bytes(new)


def make_release(seed, updater_bytes, game_bytes):
    rng = random.Random(seed)
    r = Release()
    r.add('VERSION', UNCHANGED, VERSION.encode(), VERSION.encode())
    r.add('Game.exe', UNCHANGED, game_bytes, game_bytes)
    for i in range(24):
        same = rng.randbytes(rng.randrange(1024, 4096))
        r.add('data/common/f%02d.dat' % i, UNCHANGED, same, same)
    for i in range(4):
        r.add('data/levels/level%d.pak' % i, WHOLE, rng.randbytes(200000 + i * 1000), rng.randbytes(260000 + i * 1000))
    for i in range(2):
        r.add('data/music/track%d.ogg' % i, RESUMED, rng.randbytes(300000), rng.randbytes(400000 + i * 512))
    for i in range(2):
        old = rng.randbytes(2 * 1024 * 1024 + i * 4096)
        r.add('data/packs/pack%d.pak' % i, DELTA, old, _changed_blocks(rng, old, 3, 16384))
    for i in range(2):
        r.add('bin/engine%d.dll' % i, IN_USE, rng.randbytes(90000), rng.randbytes(96000 + i * 256))
    # The updater's next build: the same program with more bytes after its image, which Windows loads
    # as before, so every later run still works.
    r.add('Korvane.exe', UPDATER, updater_bytes, updater_bytes + rng.randbytes(65536))
    return r


def write_tree(folder, files):
    for path, data in files.items():
        full = os.path.join(folder, *path.split('/'))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        # A new file, not the old one rewritten: a killed program may still be mapping it while Wine
        # tears it down, and would fault on a page cut from under it.
        if os.path.lexists(full):
            os.remove(full)
        with open(full, 'wb') as f:
            f.write(data)


def publish(release, work, www, key):
    """The new release on the mirror, signed, with block indexes for the large files."""
    game = os.path.join(work, 'published')
    write_tree(game, release.new)
    run = subprocess.run([sys.executable, os.path.join(ROOT, 'tools', 'publish', 'korvane_publish.py'), game,
                          '--version', VERSION, '--out', www, '--release-key', key, '--block-index', '--quiet'],
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError('publishing failed: %s%s' % (run.stdout, run.stderr))
