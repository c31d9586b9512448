"""Block indexes beside large files, so updaters fetch only the blocks their old copy lacks.

The index is cut and digested by korvane-blockindex, the same C++ the updater runs (built natively,
see tools/blockindex/); this module only decides which files get one, reuses unchanged ones and
names them in the manifest.
"""
import hashlib
import os
import shutil
import struct
import subprocess
import tempfile

from transfer import file_digest

BLOCK_INDEX_THRESHOLD = 1 << 20   # smaller files are fetched whole: an index would save little
INDEX_SUFFIX = '.blockindex'
_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_BUILT_TOOL = os.path.join(_ROOT, 'build', 'tools', 'blockindex', 'native', 'korvane-blockindex')


class BlockIndexError(Exception):
    pass


class BlockIndexer:
    """Finds (or builds, for this run) the index tool, and writes or reuses indexes."""

    def __init__(self, tool=None, least_group=None):
        """least_group: bytes every group should hold at least (None: the tool's choice by the file's size)."""
        self._scratch = None
        self.least_group = least_group
        tool = tool or os.environ.get('KORVANE_BLOCK_TOOL') or _BUILT_TOOL
        if not os.access(tool, os.X_OK):
            self._scratch = tempfile.mkdtemp(prefix='korvane-blockindex.')
            tool = os.path.join(self._scratch, 'korvane-blockindex')
            build = subprocess.run(['bash', os.path.join(_ROOT, 'tools', 'blockindex', 'build-native.sh'), tool],
                                   capture_output=True, text=True)
            if build.returncode != 0:
                self.close()
                raise BlockIndexError('cannot build the block index tool: %s' % build.stderr.strip())
        self.tool = tool
        self.written = self.reused = 0

    def close(self):
        if self._scratch:
            shutil.rmtree(self._scratch, ignore_errors=True)
            self._scratch = None

    def members(self, manifest_path, target, unchanged, previous_entry):
        """Manifest members naming target's index (written beside it), or {} for a small file."""
        if os.path.getsize(target) < BLOCK_INDEX_THRESHOLD:
            return {}
        index = target + INDEX_SUFFIX
        if unchanged and _still_in_place(index, previous_entry):
            self.reused += 1
            return _members(manifest_path, *(previous_entry[m] for m in _MEMBERS))
        staged = index + '.writing'
        try:
            least = ['--least-group', str(self.least_group)] if self.least_group else []
            run = subprocess.run([self.tool, 'make'] + least + [target, staged], capture_output=True, text=True)
            head = _head_bytes(run.stdout)
            if run.returncode != 0 or head is None:
                raise BlockIndexError('block index of %s: %s' % (target, run.stderr.strip() or 'no head size'))
            size, md5 = os.path.getsize(staged), file_digest(staged, 'md5')
            head_md5 = _head_digest(staged, head)
            os.replace(staged, index)
        finally:
            if os.path.exists(staged):
                os.remove(staged)
        self.written += 1
        return _members(manifest_path, size, md5, head, head_md5)


# The index whole (for an updater that fetches it whole) and its head (the part an updater fetches
# first; the rest it takes group by group, each checked against the head).
_MEMBERS = ('blockIndexLen', 'blockIndexMd5', 'blockIndexHeadLen', 'blockIndexHeadMd5')


def _members(manifest_path, size, md5, head, head_md5):
    return dict(zip(('blockIndex',) + _MEMBERS, (manifest_path + INDEX_SUFFIX, size, md5, head, head_md5)))


def group_bytes(index):
    """The bytes per group of a grouped index file, or None for one without groups."""
    with open(index, 'rb') as f:
        head = f.read(28)
    if len(head) < 28 or head[:4] != b'KVBI' or struct.unpack_from('<H', head, 4)[0] != 2:
        return None
    return struct.unpack_from('<I', head, 8)[0] * struct.unpack_from('<I', head, 24)[0]


def _head_bytes(stdout):
    for line in stdout.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == 'head_bytes' and fields[1].isdigit():
            return int(fields[1])
    return None


def _head_digest(path, head):
    with open(path, 'rb') as f:
        return hashlib.md5(f.read(head)).hexdigest()


def _still_in_place(index, entry):
    """The last release's index, when the manifest named it (with its head) and the file on the mirror is that one."""
    if not entry or not all(isinstance(entry.get(m), t) for m, t in zip(_MEMBERS, (int, str, int, str))):
        return False
    try:
        return (os.path.getsize(index) == entry['blockIndexLen']
                and file_digest(index, 'md5') == entry['blockIndexMd5']
                and _head_digest(index, entry['blockIndexHeadLen']) == entry['blockIndexHeadMd5'])
    except OSError:
        return False
