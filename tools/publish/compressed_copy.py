"""Compressed copies beside the files, which updaters fetch in their place and decompress as they arrive.

A copy is a row of independent zstd frames, each holding FRAME bytes of the file (the last one the
rest), made by Debian's `zstd` tool. A file with a block index gets a frame per group of its index
instead, led by a skippable frame listing every frame's length (see frame_table): an updater's delta
then fetches the groups its old copy lacks as their frames, while a whole-copy decoder passes over the
table. A copy is written only where it saves at least a tenth of the file; elsewhere the file is
fetched as it is.
"""
import concurrent.futures
import os
import shutil
import struct
import subprocess

from transfer import file_digest

COPY_SUFFIX = '.zst'
DEFAULT_LEVEL = 19
FRAME_BYTES = 1 << 20    # a multiple of every group size the block index uses
# The least group (so frame) size of a file with a block index and a copy. Against today's 1 MiB frames,
# frames of 64/128/256/512 KiB cost at level 19 on real pairs: a 66 MiB library +8.8/+6.0/+3.8/+1.8 %,
# a 41 MiB resource archive +16.1/+9.8/+5.6/+2.7 %, a 5 MiB program +5.5/+3.4/+1.9 % (32 KiB: +7.8 %); a
# delta over the copy fetched least at 256 KiB for the archive and the program, and the plain delta was no
# worse than with the index's own smaller groups (tools/bench/frame-size-bench.sh).
LEAST_GROUP_BYTES = 256 << 10
MIN_SAVING = 0.10        # a copy saving less is not worth a second file on the mirror
_SKIPPABLE_MAGIC = 0x184D2A50   # the first of zstd's skippable frame magics
_TABLE_MAGIC = b'KVZF'
_TABLE_VERSION = 1
_TABLE_HEAD = struct.Struct('<4sHIQI')   # magic, version, frame bytes, file size, frame count


def frame_table(frame_bytes, file_size, lengths):
    """The skippable frame leading a copy cut at a block index's groups: each frame's compressed length."""
    content = _TABLE_HEAD.pack(_TABLE_MAGIC, _TABLE_VERSION, frame_bytes, file_size, len(lengths))
    content += struct.pack('<%dI' % len(lengths), *lengths)
    return struct.pack('<II', _SKIPPABLE_MAGIC, len(content)) + content


def table_frame_bytes(copy):
    """The frame size a copy's leading table names, or None for a copy without one."""
    try:
        with open(copy, 'rb') as f:
            head = f.read(8 + _TABLE_HEAD.size)
    except OSError:
        return None
    if len(head) < 8 + _TABLE_HEAD.size or struct.unpack_from('<I', head)[0] != _SKIPPABLE_MAGIC:
        return None
    magic, version, frame_bytes, _, _ = _TABLE_HEAD.unpack_from(head, 8)
    return frame_bytes if magic == _TABLE_MAGIC and version == _TABLE_VERSION else None


class CompressError(Exception):
    pass


class Compressor:
    """Writes or reuses the compressed copy of each file, and names it in the manifest."""

    def __init__(self, level=DEFAULT_LEVEL, workers=None):
        if not 1 <= level <= 19:
            raise CompressError('zstd level %d: choose 1 (fast) to 19 (smallest)' % level)
        self.tool = shutil.which('zstd')
        if not self.tool:
            raise CompressError('compressed copies need the zstd tool (Debian package "zstd")')
        self.level = level
        self.workers = workers or os.cpu_count() or 1
        self.written = self.reused = self.skipped = 0

    def members(self, manifest_path, target, unchanged, previous_entry, group_bytes=None):
        """Manifest members naming target's copy (written beside it), or {} where a copy saves too little.

        group_bytes: the size of the groups of target's block index, when it has one: the copy is then cut
        at its groups and led by their table."""
        copy = target + COPY_SUFFIX
        if unchanged and _still_in_place(copy, previous_entry) and table_frame_bytes(copy) == group_bytes:
            self.reused += 1
            return _members(manifest_path, previous_entry['zstdLen'], previous_entry['zstdSha256'],
                            previous_entry.get('zstdTableLen'))
        size = os.path.getsize(target)
        staged = copy + '.writing'
        table = None
        try:
            written, table = self._write_copy(target, staged, size, group_bytes) if size > 0 else (None, None)
            if written is None or written > size * (1 - MIN_SAVING):
                self.skipped += 1
                if os.path.exists(copy):
                    os.remove(copy)  # the last release's copy of another file
                return {}
            sha256 = file_digest(staged, 'sha256')
            os.replace(staged, copy)
        finally:
            if os.path.exists(staged):
                os.remove(staged)
        self.written += 1
        return _members(manifest_path, written, sha256, table)

    def _write_copy(self, target, staged, size, group_bytes):
        """The copy into staged: its size, and its table's length (None without one)."""
        if not group_bytes:
            return self._write_frames(target, staged, FRAME_BYTES), None
        lengths = []
        frames = staged + '.frames'
        try:
            self._write_frames(target, frames, group_bytes, lengths)
            table = frame_table(group_bytes, size, lengths)
            with open(staged, 'wb') as out, open(frames, 'rb') as body:
                out.write(table)
                shutil.copyfileobj(body, out, 1 << 20)
        finally:
            if os.path.exists(frames):
                os.remove(frames)
        return len(table) + sum(lengths), len(table)

    def frames_of(self, path):
        """The file's frames in memory (FRAME_BYTES of it each), made one after another: for small files."""
        out = []
        with open(path, 'rb') as source:
            while True:
                chunk = source.read(FRAME_BYTES)
                if not chunk:
                    return b''.join(out) if out else self._frame(b'')
                out.append(self._frame(chunk))

    def _frame(self, chunk):
        run = subprocess.run([self.tool, '-q', '-c', '-%d' % self.level, '-T1', '--stream-size=%d' % len(chunk)],
                             input=chunk, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if run.returncode != 0 or not run.stdout:
            raise CompressError('zstd failed: %s' % run.stderr.decode('utf-8', 'replace').strip())
        return run.stdout

    def _write_frames(self, target, staged, frame_bytes, lengths=None):
        """Frames of frame_bytes of target into staged, several at once and written in order; returns the
        copy's size, each frame's length appended to lengths."""
        written = 0
        with open(target, 'rb') as source, open(staged, 'wb') as out, \
                concurrent.futures.ThreadPoolExecutor(self.workers) as pool:
            pending = []
            while True:
                chunk = source.read(frame_bytes)
                if chunk:
                    pending.append(pool.submit(self._frame, chunk))
                # A few frames ahead of the writing, so memory stays a few MiB whatever the file.
                while pending and (len(pending) > 2 * self.workers or not chunk):
                    frame = pending.pop(0).result()
                    out.write(frame)
                    written += len(frame)
                    if lengths is not None:
                        lengths.append(len(frame))
                if not chunk:
                    return written


def _members(manifest_path, size, sha256, table_len=None):
    members = {'zstd': manifest_path + COPY_SUFFIX, 'zstdLen': size, 'zstdSha256': sha256}
    if table_len:
        members['zstdTableLen'] = table_len
    return members


def _still_in_place(copy, entry):
    """The last release's copy, when the manifest named it and the file on the mirror is that one."""
    if not entry or not isinstance(entry.get('zstdLen'), int) or not isinstance(entry.get('zstdSha256'), str):
        return False
    try:
        return os.path.getsize(copy) == entry['zstdLen'] and file_digest(copy, 'sha256') == entry['zstdSha256']
    except OSError:
        return False
