"""Streams game files into the mirror folder, digesting the very bytes that are written."""
import hashlib
import os
import shutil
import sys
import time

CHUNK = 1 << 20


class Progress:
    """A progress line for big releases, at most every `interval` seconds."""

    def __init__(self, total_bytes, total_files, enabled, stream=None):
        self.total_bytes = total_bytes
        self.total_files = total_files
        self.enabled = enabled
        self.stream = stream or sys.stderr
        self.tty = getattr(self.stream, 'isatty', lambda: False)()
        self.interval = 0.25 if self.tty else 2.0
        self.done_bytes = 0
        self.done_files = 0
        self.last = 0.0

    def advance(self, nbytes):
        self.done_bytes += nbytes
        self._show(False)

    def file_done(self):
        self.done_files += 1
        self._show(self.done_files == self.total_files)

    def _show(self, final):
        if not self.enabled:
            return
        now = time.monotonic()
        if not final and now - self.last < self.interval:
            return
        self.last = now
        percent = 100 if final else 100 * self.done_bytes // max(self.total_bytes, 1)
        line = '%3d%%  %s of %s  %d/%d files' % (percent, human(self.done_bytes),
                                                human(self.total_bytes), self.done_files, self.total_files)
        end = '\n' if final or not self.tty else ''
        self.stream.write(('\r' if self.tty else '') + line + end)
        self.stream.flush()


def human(n):
    for unit in ('B', 'KiB', 'MiB', 'GiB'):
        if n < 1024 or unit == 'GiB':
            return ('%d %s' % (n, unit)) if unit == 'B' else ('%.1f %s' % (n, unit))
        n /= 1024.0


class ChangedWhileReading(Exception):
    pass


def copy_with_digest(source, target, progress=None, link=False, chunk=CHUNK):
    """Puts source at target (replacing it in one step); returns md5, sha256, size and whole-second time
    stamp of the bytes placed.

    With link the target becomes a hard link and is digested from the source. A source that changes
    while it is read raises ChangedWhileReading, so a manifest never describes bytes nobody published.
    """
    os.makedirs(os.path.dirname(target), exist_ok=True)
    tmp = os.path.join(os.path.dirname(target), '.%s.publishing' % os.path.basename(target))
    try:
        with open(source, 'rb') as src:
            before = os.fstat(src.fileno())
            if link:
                _remove(tmp)
                os.link(source, tmp)
                md5, sha256, size = _digest_stream(src, None, progress, chunk)
            else:
                with open(tmp, 'wb') as dst:
                    md5, sha256, size = _digest_stream(src, dst, progress, chunk)
            after = os.fstat(src.fileno())
        if (before.st_size, before.st_mtime_ns) != (after.st_size, after.st_mtime_ns) or size != after.st_size:
            raise ChangedWhileReading(source)
        if not link:
            shutil.copystat(source, tmp)
        os.replace(tmp, target)
        return md5, sha256, size, int(after.st_mtime)
    finally:
        _remove(tmp)


def file_digest(path, algorithm, chunk=CHUNK):
    """Hex digest of a whole file by hashlib's algorithm name ('md5', 'sha256'), read in chunks."""
    h = hashlib.new(algorithm)
    with open(path, 'rb') as f:
        for block in iter(lambda: f.read(chunk), b''):
            h.update(block)
    return h.hexdigest()


def _digest_stream(src, dst, progress, chunk):
    md5, sha256 = hashlib.md5(), hashlib.sha256()
    size = 0
    while True:
        data = src.read(chunk)
        if not data:
            return md5.hexdigest(), sha256.hexdigest(), size
        md5.update(data)
        sha256.update(data)
        if dst:
            dst.write(data)
        size += len(data)
        if progress:
            progress.advance(len(data))


def _remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def write_atomically(path, data):
    """Readers of a live mirror see either the old or the new file, never half of one."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = os.path.join(os.path.dirname(path), '.%s.publishing' % os.path.basename(path))
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)
