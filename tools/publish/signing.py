"""Release signatures: every list the updater trusts gets a minisign signature beside it ("<name>.minisig"),
made with the key file that `minisign -G` writes. The signed ("trusted") comment carries what the updater
checks besides the bytes:

    file:NAME version:VERSION sequence:N [expires:UNIX_SECONDS] [sha256:HEX size:BYTES]

The sequence only grows from release to release, so an updater that installed release N refuses an
older release replayed by a mirror; the installer's digest and size pin it until it starts.
"""
import os
import re
import shutil
import subprocess

SIGNATURE_SUFFIX = '.minisig'
_SEQUENCE = re.compile(r'(?:^|[ \t])sequence:([0-9]{1,18})(?=[ \t]|$)')


class SigningError(Exception):
    pass


def _minisign():
    tool = shutil.which('minisign')
    if not tool:
        raise SigningError('minisign is needed to sign releases (Debian package minisign)')
    return tool


def signed_sequence(path):
    """The sequence number in the trusted comment of path's signature, or 0 when there is none."""
    try:
        with open(path + SIGNATURE_SUFFIX, 'rb') as f:
            lines = f.read(8192).decode('utf-8', 'replace').splitlines()
    except OSError:
        return 0
    for line in lines:
        if line.startswith('trusted comment: '):
            m = _SEQUENCE.search(line[len('trusted comment: '):])
            return int(m.group(1)) if m else 0
    return 0


def trusted_comment(name, version, sequence, expires=None, pin=None):
    """pin: (sha256 hex, size) of the file, for the installer."""
    fields = ['file:' + name, 'version:' + version, 'sequence:%d' % sequence]
    if expires:
        fields.append('expires:%d' % expires)
    if pin:
        fields += ['sha256:' + pin[0], 'size:%d' % pin[1]]
    text = ' '.join(fields)
    if '\n' in text or '\r' in text:
        raise SigningError('a trusted comment is one line')
    return text


def sign(path, key_file, comment, signature_path=None):
    """Signs path's bytes into signature_path (default path + ".minisig"), replacing it in one step.

    A password-protected key asks for its password on the terminal, as minisign does.
    """
    target = signature_path or path + SIGNATURE_SUFFIX
    tmp = os.path.join(os.path.dirname(target), '.%s.publishing' % os.path.basename(target))
    try:
        run = subprocess.run([_minisign(), '-S', '-s', key_file, '-m', path, '-x', tmp, '-t', comment],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors='replace',
                             timeout=600)
        if run.returncode != 0 or not os.path.exists(tmp):
            raise SigningError('signing %s failed:\n%s' % (path, run.stdout.strip()))
        os.replace(tmp, target)
    finally:
        if os.path.exists(tmp):
            os.remove(tmp)
