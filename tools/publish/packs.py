"""Packs of small files: whole files laid end to end in path order, so an updater fetches many changed
small files with one range request instead of one request each.

A pack is named by the SHA-256 of its bytes (packs/<hex>.pack): its name never comes back with other
bytes, so a CDN may keep it for ever. Each packed file's manifest entry names its pack and offset; its
length is the entry's "len". The files stay on the mirror one by one as well, for updaters that do not
read packs and for the fallback of those that do.
"""
import hashlib
import os
import re
import tempfile

from transfer import ChangedWhileReading

PACK_FOLDER = 'packs'
PACK_SUFFIX = '.pack'
DEFAULT_PACK_BELOW = 1 << 20
DEFAULT_PACK_SIZE = 16 << 20
CHUNK = 1 << 20


class PackError(Exception):
    pass


def parse_size(text):
    """'1048576', '512K', '1M' or '2GiB' in bytes."""
    m = re.match(r'^\s*(\d+)\s*([kmg]?)(i?b)?\s*$', text, re.IGNORECASE)
    size = int(m.group(1)) << {'': 0, 'k': 10, 'm': 20, 'g': 30}[m.group(2).lower()] if m else 0
    if size <= 0:
        raise PackError('size %r: a positive number of bytes, optionally with K, M or G' % text)
    return size


class Packer:
    """Decides which files go into which pack and writes the new packs into the mirror.

    With the previous manifest (--incremental), a pack is kept when at least half of its bytes are
    files this release still has unchanged; its other files and every changed or new small file go
    into new packs.
    """

    def __init__(self, mirror_dir, below, pack_size, previous_entries=None):
        self.mirror_dir = mirror_dir
        self.below = below
        self.pack_size = pack_size
        self.previous = previous_entries or {}
        self.written = 0
        self.kept = 0
        self.repacked = 0

    def members(self, files):
        """files: (path, size, md5, sha256, mirror copy) of every published file; returns
        path -> {"pack", "packOffset"} for the packed ones."""
        # A file as large as a pack would only be copied once more.
        small = [f for f in files if 0 < f[1] < self.below and f[1] <= self.pack_size]
        by_pack = {}
        fresh = []
        for f in small:
            old = self._reusable_place(f)
            if old:
                by_pack.setdefault(old[0], []).append((f, old[1]))
            else:
                fresh.append(f)
        out = {}
        for pack, placed in by_pack.items():
            live = sum(f[1] for f, _ in placed)
            if 2 * live < os.path.getsize(self._mirror_path(pack)):
                self.repacked += 1
                fresh.extend(f for f, _ in placed)
                continue
            self.kept += 1
            for f, offset in placed:
                out[f[0]] = {'pack': pack, 'packOffset': offset}
        fresh.sort(key=lambda f: f[0])
        group, size = [], 0
        for f in fresh:
            if group and size + f[1] > self.pack_size:
                out.update(self._write(group))
                group, size = [], 0
            group.append(f)
            size += f[1]
        if group:
            out.update(self._write(group))
        return out

    def _reusable_place(self, f):
        """(pack, offset) where the previous release packed this very file, while that pack is on the mirror."""
        a = self.previous.get(f[0])
        if not isinstance(a, dict):
            return None
        pack, offset = a.get('pack'), a.get('packOffset')
        if not isinstance(pack, str) or not isinstance(offset, int) or isinstance(offset, bool) or offset < 0:
            return None
        if a.get('len') != f[1] or a.get('md5') != f[2] or a.get('sha256') != f[3]:
            return None
        if not pack.startswith(PACK_FOLDER + '/') or '..' in pack or '\\' in pack:
            return None
        try:
            if os.path.getsize(self._mirror_path(pack)) < offset + f[1]:
                return None
        except OSError:
            return None
        return pack, offset

    def _mirror_path(self, pack):
        return os.path.join(self.mirror_dir, *pack.split('/'))

    def _write(self, group):
        folder = os.path.join(self.mirror_dir, PACK_FOLDER)
        os.makedirs(folder, exist_ok=True)
        fd, scratch = tempfile.mkstemp(prefix='.pack-', dir=folder)
        placed, offset, whole = {}, 0, hashlib.sha256()
        try:
            with os.fdopen(fd, 'wb') as out:
                for path, size, md5, _, source in group:
                    # The mirror copy was digested as it was written: what goes into the pack must be those bytes.
                    digest, n = hashlib.md5(), 0
                    with open(source, 'rb') as f:
                        while True:
                            chunk = f.read(CHUNK)
                            if not chunk:
                                break
                            digest.update(chunk)
                            whole.update(chunk)
                            out.write(chunk)
                            n += len(chunk)
                    if n != size or digest.hexdigest() != md5:
                        raise ChangedWhileReading(path)
                    placed[path] = offset
                    offset += size
            name = PACK_FOLDER + '/' + whole.hexdigest() + PACK_SUFFIX
            os.chmod(scratch, 0o644)
            os.replace(scratch, self._mirror_path(name))
        finally:
            if os.path.exists(scratch):
                os.remove(scratch)
        self.written += 1
        return {path: {'pack': name, 'packOffset': at} for path, at in placed.items()}
