"""Per-version patches: for a changed file, the bytes that turn an older release's copy into it.

A patch is Debian's bsdiff's matching in a format of our own (see update/patch/PatchFormat.h): the
header "KVPATCH1", the new size, the three stream sizes, and the control, difference and extra streams
each as one zstd frame, whose window the updater bounds. bsdiff finds the matches; its bzip2 streams are
unpacked here and packed again with zstd, which is both smaller and what the updater reads.
"""
import bz2
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile

from patch_memory import UnkeptPatches
from transfer import file_digest, write_atomically

PATCH_SUFFIX = '.kpatch'
MAGIC = b'KVPATCH1'
# The largest file that gets patches: bsdiff needs about 17 times the file's size in memory, and the
# updater refuses larger ones (kMaxPatchableBytes).
MAX_PATCHABLE_BYTES = 512 << 20
# Smaller files are fetched whole in about the time a patch's own request takes.
MIN_PATCHABLE_BYTES = 64 << 10
# Level 19 keeps zstd's window at 8 MiB, the largest the updater accepts (kPatchWindowLogMax 23).
ZSTD_LEVEL = 19


class PatchError(Exception):
    pass


_PATCH_NAME = re.compile(r'^(.+)\.[0-9a-fA-F]{32}' + re.escape(PATCH_SUFFIX) + '$')


def patch_name(manifest_path, old_md5):
    """Where the patch to manifest_path from the version of old_md5 lies on the mirror."""
    return '%s.%s%s' % (manifest_path, old_md5, PATCH_SUFFIX)


def patched_file_of(name):
    """The file a patch of this name would make, or None for a name no patch takes."""
    found = _PATCH_NAME.match(name)
    return found.group(1) if found else None


def _offtin(raw):
    """bsdiff's 64-bit numbers: the magnitude little-endian, the sign in the top bit."""
    value = int.from_bytes(raw[:7] + bytes([raw[7] & 0x7f]), 'little')
    return -value if raw[7] & 0x80 else value


def _zstd(data, tool='zstd'):
    done = subprocess.run([tool, '-q', '-%d' % ZSTD_LEVEL, '-c', '--no-check'], input=data,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise PatchError('zstd failed: %s' % done.stderr.decode('utf-8', 'replace').strip())
    return done.stdout


def records_of(control):
    """bsdiff's control triples (add, copy, seek), records without progress folded into the one before
    (the updater takes such a record only first: it moves the old position before anything is written)."""
    out = []
    for at in range(0, len(control) - 23, 24):
        add, copy, seek = (_offtin(control[at + i:at + i + 8]) for i in (0, 8, 16))
        if add < 0 or copy < 0:
            raise PatchError('bsdiff wrote a negative length')
        if add == 0 and copy == 0 and out:
            a, c, s = out[-1]
            out[-1] = (a, c, s + seek)
        else:
            out.append((add, copy, seek))
    return out


def transcode(bsdiff_patch, zstd_tool='zstd'):
    """Our patch from the bytes of a BSDIFF40 patch."""
    if len(bsdiff_patch) < 32 or bsdiff_patch[:8] != b'BSDIFF40':
        raise PatchError('not a bsdiff patch')
    control_len, diff_len, new_len = (_offtin(bsdiff_patch[i:i + 8]) for i in (8, 16, 24))
    if min(control_len, diff_len, new_len) < 0 or 32 + control_len + diff_len > len(bsdiff_patch):
        raise PatchError('damaged bsdiff patch')
    control = bz2.decompress(bsdiff_patch[32:32 + control_len])
    diff = bz2.decompress(bsdiff_patch[32 + control_len:32 + control_len + diff_len])
    extra = bz2.decompress(bsdiff_patch[32 + control_len + diff_len:])
    records = records_of(control)
    if sum(a + c for a, c, _ in records) != new_len or sum(a for a, _, _ in records) != len(diff) \
            or sum(c for _, c, _ in records) != len(extra):
        raise PatchError('bsdiff patch does not add up')
    packed_control = _zstd(b''.join(struct.pack('<qqq', *r) for r in records), zstd_tool)
    streams = [packed_control, _zstd(diff, zstd_tool), _zstd(extra, zstd_tool)]
    return MAGIC + struct.pack('<QQQQ', new_len, *(len(s) for s in streams)) + b''.join(streams)


def make_patch(old_path, new_path, bsdiff_tool='bsdiff', zstd_tool='zstd'):
    """The patch from old_path to new_path, as bytes."""
    for tool in (bsdiff_tool, zstd_tool):
        if not shutil.which(tool):
            raise PatchError('%s not found (apt-get install bsdiff zstd)' % tool)
    fd, scratch = tempfile.mkstemp(suffix='.bsdiff')
    os.close(fd)
    try:
        done = subprocess.run([bsdiff_tool, old_path, new_path, scratch], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        if done.returncode != 0:
            raise PatchError('bsdiff failed on %s: %s' % (new_path, done.stderr.decode('utf-8', 'replace').strip()))
        with open(scratch, 'rb') as f:
            return transcode(f.read(), zstd_tool)
    finally:
        os.remove(scratch)


# A patch is written only when it is at most this part of the file's compressed size: a patch saves
# little otherwise, and costs the publisher minutes per file.
WORTH_FRACTION = 0.8
MANIFEST_NAME = 'gameFiles.txt'


def _compressed_size(path, zstd_tool):
    with open(path, 'rb') as src:
        done = subprocess.run([zstd_tool, '-q', '-%d' % ZSTD_LEVEL, '-T0', '-c'], stdin=src,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise PatchError('zstd failed on %s' % path)
    return len(done.stdout)


def _digests(data):
    return hashlib.md5(data).hexdigest(), hashlib.sha256(data).hexdigest()


def default_sources(files_root, mirror_folder, count=2):
    """The newest other releases published below files_root (by their manifests' publishedAt)."""
    found = []
    try:
        names = os.listdir(files_root)
    except OSError:
        return []
    for name in names:
        folder = os.path.join(files_root, name)
        if name == mirror_folder or not os.path.isfile(os.path.join(folder, MANIFEST_NAME)):
            continue
        try:
            with open(os.path.join(folder, MANIFEST_NAME), 'rb') as f:
                published = json.loads(f.read().decode('utf-8', 'replace')).get('publishedAt', 0)
        except (OSError, ValueError, AttributeError):
            continue
        found.append((published if isinstance(published, int) else 0, name, folder))
    return [folder for _, _, folder in sorted(found, reverse=True)[:count]]


class PatchMaker:
    """Writes, reuses or skips the patches of each changed file from each older release's copy."""

    def __init__(self, sources, bsdiff_tool='bsdiff', zstd_tool='zstd', memory_path=None):
        self.sources = [os.path.realpath(s) for s in sources]
        self.bsdiff_tool, self.zstd_tool = bsdiff_tool, zstd_tool
        self.written = self.reused = self.skipped = 0
        # What decides whether a pair's patch is kept: with any of these changed, it is made again.
        settings = {'format': MAGIC.decode('ascii'), 'worthFraction': WORTH_FRACTION, 'zstdLevel': ZSTD_LEVEL}
        self.unkept = UnkeptPatches(memory_path, settings) if memory_path else None
        for tool in (bsdiff_tool, zstd_tool):
            if not shutil.which(tool):
                raise PatchError('%s not found (apt-get install bsdiff zstd)' % tool)

    def offers(self, manifest_path, target, md5, size, previous_entry):
        """The "patches" member's list for the file published at target (possibly empty)."""
        if size < MIN_PATCHABLE_BYTES or size > MAX_PATCHABLE_BYTES:
            return []
        reusable = _previous_offers(previous_entry, md5)
        offers, seen, compressed = [], set(), None
        for source in self.sources:
            old = os.path.join(source, *manifest_path.split('\\'))
            if not os.path.isfile(old) or os.path.samefile(old, target):
                continue
            old_size = os.path.getsize(old)
            if old_size == 0 or old_size > MAX_PATCHABLE_BYTES:
                continue
            old_md5 = file_digest(old, 'md5')
            if old_md5 == md5 or old_md5 in seen:
                continue
            seen.add(old_md5)
            name = patch_name(manifest_path, old_md5)
            patch_file = os.path.join(os.path.dirname(target), os.path.basename(name.replace('\\', '/')))
            offer = reusable.get(old_md5)
            if offer and offer.get('oldLen') == old_size and offer.get('patch') == name and \
                    os.path.isfile(patch_file) and os.path.getsize(patch_file) == offer.get('patchLen'):
                self.reused += 1
                offers.append(offer)
                continue
            if self.unkept and self.unkept.known(old_md5, old_size, md5, size):
                self.skipped += 1
                continue
            data = make_patch(old, target, self.bsdiff_tool, self.zstd_tool)
            if compressed is None:
                compressed = _compressed_size(target, self.zstd_tool)
            if len(data) > WORTH_FRACTION * compressed:
                self.skipped += 1
                if self.unkept:
                    self.unkept.remember(old_md5, old_size, md5, size, len(data), compressed)
                continue
            write_atomically(patch_file, data)
            patch_md5, patch_sha256 = _digests(data)
            self.written += 1
            offers.append({'oldLen': old_size, 'oldMd5': old_md5, 'patch': name, 'patchLen': len(data),
                           'patchMd5': patch_md5, 'patchSha256': patch_sha256})
        return offers

    def remembered(self):
        return self.unkept.remembered if self.unkept else 0

    def save(self):
        """Keeps the pairs found not worth a patch for the next publish."""
        if self.unkept:
            self.unkept.save()


def _previous_offers(entry, md5):
    """The last release's offers by old MD5, when it published this same file."""
    if not isinstance(entry, dict) or entry.get('md5') != md5 or not isinstance(entry.get('patches'), list):
        return {}
    return {o['oldMd5']: o for o in entry['patches'] if isinstance(o, dict) and isinstance(o.get('oldMd5'), str)}
