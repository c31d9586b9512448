"""Compressed packs: beside each plain pack, its files as independent zstd frames laid end to end, so a
run of changed files still comes in one range request and each file is decoded on its own as it arrives.

A file's frames are its compressed copy where it has one (frames of FRAME_BYTES of the file each), and
are made now where it has none. A compressed pack is named by the SHA-256 of its bytes
(packs/<hex>.pack.zst) and written only where it saves at least a tenth of its files' bytes; each of its
files then gains "zstdPack", "zstdPackOffset" and "zstdPackLen" (where its frames lie in it). The plain
pack and its members stay as they are, for updaters that know no compressed packs.
"""
import concurrent.futures
import hashlib
import os
import tempfile

from compressed_copy import COPY_SUFFIX, MIN_SAVING
from packs import PACK_FOLDER, PACK_SUFFIX
from transfer import ChangedWhileReading

COMPRESSED_PACK_SUFFIX = PACK_SUFFIX + COPY_SUFFIX


class PackCompressor:
    """Writes or keeps the compressed twin of each plain pack."""

    def __init__(self, compressor, mirror_dir, previous_entries=None):
        self.compressor = compressor
        self.mirror_dir = mirror_dir
        self.previous = previous_entries or {}
        self.written = self.kept = self.skipped = 0

    def members(self, packed, sources, extra):
        """packed: path -> {"pack", "packOffset"} of every packed file; sources: path -> its mirror copy;
        extra: path -> the manifest members so far (its compressed copy's among them). Returns path ->
        the compressed pack's members, for files whose pack has a twin worth keeping."""
        by_pack = {}
        for path, place in packed.items():
            by_pack.setdefault(place['pack'], []).append((place['packOffset'], path))
        out = {}
        for pack, placed in sorted(by_pack.items()):
            names = [path for _, path in sorted(placed)]  # the plain pack's order
            kept = self._kept_twin(names, packed)
            if kept:
                self.kept += 1
                out.update(kept)
            else:
                out.update(self._write(names, sources, extra))
        return out

    def _kept_twin(self, names, packed):
        """The last release's members, where each file stays at its place in a kept plain pack and the
        twin that held its frames is still on the mirror."""
        out, twin = {}, None
        for name in names:
            a = self.previous.get(name)
            if not isinstance(a, dict) or a.get('pack') != packed[name]['pack'] \
                    or a.get('packOffset') != packed[name]['packOffset']:
                return None
            members = {k: a.get(k) for k in ('zstdPack', 'zstdPackOffset', 'zstdPackLen')}
            offset, length = members['zstdPackOffset'], members['zstdPackLen']
            if not _is_count(offset) or not _is_count(length) or length == 0:
                return None
            if twin is None:
                twin = members['zstdPack']
            if twin != members['zstdPack'] or not isinstance(twin, str) or not twin.startswith(PACK_FOLDER + '/') \
                    or '..' in twin or '\\' in twin or not twin.endswith(COMPRESSED_PACK_SUFFIX):
                return None
            try:
                if os.path.getsize(os.path.join(self.mirror_dir, *twin.split('/'))) < offset + length:
                    return None
            except OSError:
                return None
            out[name] = members
        return out

    def _write(self, names, sources, extra):
        with concurrent.futures.ThreadPoolExecutor(self.compressor.workers) as pool:
            frames = list(pool.map(lambda n: self._frames_of(n, sources[n], extra.get(n, {})), names))
        plain = sum(os.path.getsize(sources[n]) for n in names)
        total = sum(len(f) for f in frames)
        if total > plain * (1 - MIN_SAVING):
            self.skipped += 1
            return {}
        folder = os.path.join(self.mirror_dir, PACK_FOLDER)
        os.makedirs(folder, exist_ok=True)
        fd, scratch = tempfile.mkstemp(prefix='.zpack-', dir=folder)
        whole, placed, offset = hashlib.sha256(), {}, 0
        try:
            with os.fdopen(fd, 'wb') as out:
                for name, f in zip(names, frames):
                    out.write(f)
                    whole.update(f)
                    placed[name] = (offset, len(f))
                    offset += len(f)
            pack = PACK_FOLDER + '/' + whole.hexdigest() + COMPRESSED_PACK_SUFFIX
            os.chmod(scratch, 0o644)
            os.replace(scratch, os.path.join(self.mirror_dir, *pack.split('/')))
        finally:
            if os.path.exists(scratch):
                os.remove(scratch)
        self.written += 1
        return {n: {'zstdPack': pack, 'zstdPackOffset': at, 'zstdPackLen': size} for n, (at, size) in placed.items()}

    def _frames_of(self, name, source, members):
        """The file's frames: its compressed copy's bytes where it has one, else made now."""
        if 'zstd' in members:
            with open(source + COPY_SUFFIX, 'rb') as f:
                copy = f.read()
            if len(copy) != members['zstdLen'] or hashlib.sha256(copy).hexdigest() != members['zstdSha256']:
                raise ChangedWhileReading(name + COPY_SUFFIX)
            return copy
        return self.compressor.frames_of(source)


def _is_count(value):
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0
