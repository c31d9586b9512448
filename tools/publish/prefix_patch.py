"""The second kind of per-version patch: one zstd frame made with the old copy as its prefix.

Debian's `zstd --patch-from` finds matches across the whole old copy with a long window, which on some
archives is far smaller than the records kind (update/patch/PatchFormat.h gives both). The updater holds
the old copy and the new file in memory while applying it, so both are bounded; it takes only a single
frame that says its content size and asks for a window of at most 2^MAX_WINDOW_LOG bytes, and a frame
that would be refused is not published.
"""
import os
import shutil
import subprocess
import tempfile

KIND = 'zstd'
SUFFIX = '.zpatch'
# The updater's bounds (kPrefixPatchOldMax, kPrefixPatchNewMax, kPrefixPatchWindowLogMax).
MAX_BYTES = 80 << 20
MAX_WINDOW_LOG = 27
DEFAULT_LEVEL = 19
DEFAULT_LONG = 27
FRAME_MAGIC = b'\x28\xb5\x2f\xfd'


class PrefixPatchError(Exception):
    pass


def check_settings(level, long_log):
    if not 1 <= level <= 22:
        raise PrefixPatchError('zstd patch level %d: choose 1 (fast) to 22 (smallest)' % level)
    if not 10 <= long_log <= MAX_WINDOW_LOG:
        raise PrefixPatchError('zstd patch window 2^%d: choose 10 to %d (the updater takes no larger)'
                               % (long_log, MAX_WINDOW_LOG))


def fits(old_size, new_size):
    return 0 <= old_size <= MAX_BYTES and 0 <= new_size <= MAX_BYTES


def frame_header(data):
    """(window size, content size or None) of the zstd frame data starts with; PrefixPatchError if none."""
    if len(data) < 6 or data[:4] != FRAME_MAGIC:
        raise PrefixPatchError('not a zstd frame')
    descriptor = data[4]
    single_segment = bool(descriptor & 0x20)
    at = 5
    window = None
    if not single_segment:
        exponent, mantissa = data[at] >> 3, data[at] & 7
        base = 1 << (10 + exponent)
        window = base + (base >> 3) * mantissa
        at += 1
    at += (0, 1, 2, 4)[descriptor & 3]
    size_len = (1 if single_segment else 0, 2, 4, 8)[descriptor >> 6]
    if len(data) < at + size_len:
        raise PrefixPatchError('zstd frame header cut short')
    content = int.from_bytes(data[at:at + size_len], 'little') if size_len else None
    if size_len == 2:
        content += 256
    return (content if single_segment else window), content


def make(old_path, new_path, level=DEFAULT_LEVEL, long_log=DEFAULT_LONG, tool='zstd'):
    """The patch from old_path to new_path, as bytes (zstd's own checksum kept inside), or None when zstd
    made a frame the updater would refuse (no content size, too wide a window)."""
    check_settings(level, long_log)
    if not shutil.which(tool):
        raise PrefixPatchError('%s not found (apt-get install zstd)' % tool)
    fd, scratch = tempfile.mkstemp(suffix=SUFFIX)
    os.close(fd)
    try:
        done = subprocess.run([tool, '-q', '-f', '--ultra', '-%d' % level, '--long=%d' % long_log,
                               '--patch-from=%s' % old_path, new_path, '-o', scratch],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if done.returncode != 0:
            raise PrefixPatchError('zstd --patch-from failed on %s: %s'
                                   % (new_path, done.stderr.decode('utf-8', 'replace').strip()))
        with open(scratch, 'rb') as f:
            data = f.read()
    finally:
        os.remove(scratch)
    window, content = frame_header(data)
    if content != os.path.getsize(new_path) or window > 1 << MAX_WINDOW_LOG:
        return None
    return data
