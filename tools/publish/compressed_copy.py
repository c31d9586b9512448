"""Compressed copies beside the files, which updaters fetch in their place and decompress as they arrive.

A copy is a row of independent zstd frames, each holding FRAME bytes of the file (the last one the
rest), made by Debian's `zstd` tool. Frames that start at fixed places of the file can be fetched and
decompressed on their own, so a delta can take a changed stretch compressed once the frames' offsets
are listed beside the block index (whose groups divide the frame size). A copy is written only where it
saves at least a tenth of the file; elsewhere the file is fetched as it is.
"""
import concurrent.futures
import os
import shutil
import subprocess

from transfer import file_digest

COPY_SUFFIX = '.zst'
DEFAULT_LEVEL = 19
FRAME_BYTES = 1 << 20    # a multiple of every group size the block index uses
MIN_SAVING = 0.10        # a copy saving less is not worth a second file on the mirror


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

    def members(self, manifest_path, target, unchanged, previous_entry):
        """Manifest members naming target's copy (written beside it), or {} where a copy saves too little."""
        copy = target + COPY_SUFFIX
        if unchanged and _still_in_place(copy, previous_entry):
            self.reused += 1
            return _members(manifest_path, previous_entry['zstdLen'], previous_entry['zstdSha256'])
        size = os.path.getsize(target)
        staged = copy + '.writing'
        try:
            written = self._write_frames(target, staged) if size > 0 else None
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
        return _members(manifest_path, written, sha256)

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

    def _write_frames(self, target, staged):
        """Frames of target into staged, several at once and written in order; returns the copy's size."""
        written = 0
        with open(target, 'rb') as source, open(staged, 'wb') as out, \
                concurrent.futures.ThreadPoolExecutor(self.workers) as pool:
            pending = []
            while True:
                chunk = source.read(FRAME_BYTES)
                if chunk:
                    pending.append(pool.submit(self._frame, chunk))
                # A few frames ahead of the writing, so memory stays a few MiB whatever the file.
                while pending and (len(pending) > 2 * self.workers or not chunk):
                    frame = pending.pop(0).result()
                    out.write(frame)
                    written += len(frame)
                if not chunk:
                    return written


def _members(manifest_path, size, sha256):
    return {'zstd': manifest_path + COPY_SUFFIX, 'zstdLen': size, 'zstdSha256': sha256}


def _still_in_place(copy, entry):
    """The last release's copy, when the manifest named it and the file on the mirror is that one."""
    if not entry or not isinstance(entry.get('zstdLen'), int) or not isinstance(entry.get('zstdSha256'), str):
        return False
    try:
        return os.path.getsize(copy) == entry['zstdLen'] and file_digest(copy, 'sha256') == entry['zstdSha256']
    except OSError:
        return False
