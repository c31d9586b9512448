"""The full installer on a mirror: the updater starts only an installer whose Authenticode signature
holds, so an unsigned or altered one is refused here instead of failing on every player's machine."""
import os
import shutil
import subprocess
import tempfile

INSTALLER_NAME = 'vostInstall.exe'


class InstallerError(Exception):
    pass


def _osslsigncode(*args):
    tool = shutil.which('osslsigncode')
    if not tool:
        raise InstallerError('osslsigncode is needed to sign or check the installer (Debian package osslsigncode)')
    return subprocess.run([tool, *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors='replace', timeout=300)


def check_signature(path, ca_file=None):
    """Returns a note for the summary, or raises InstallerError when the updater would refuse the file."""
    with tempfile.TemporaryDirectory() as tmp:
        if _osslsigncode('extract-signature', '-in', path, '-out', os.path.join(tmp, 'sig')).returncode != 0:
            raise InstallerError('the installer %s is not signed' % path)
    args = ['verify', '-in', path] + (['-CAfile', ca_file] if ca_file else [])
    run = _osslsigncode(*args)
    if run.returncode == 0:
        return 'signature verified'
    if 'MISMATCH' in run.stdout or ca_file:
        raise InstallerError('the signature of the installer %s does not hold:\n%s' % (path, run.stdout.strip()))
    return 'signature intact; its certificate is not trusted here (give --installer-ca to check the chain)'


def publish_installer(source, mirror_dir, cert=None, key=None, ca_file=None, description='Velmora'):
    """Signs (when cert and key are given) and checks the installer, then places it on the mirror."""
    target = os.path.join(mirror_dir, INSTALLER_NAME)
    tmp = os.path.join(mirror_dir, '.%s.publishing' % INSTALLER_NAME)
    os.makedirs(mirror_dir, exist_ok=True)
    try:
        if cert and key:
            run = _osslsigncode('sign', '-certs', cert, '-key', key, '-n', description, '-in', source, '-out', tmp)
            if run.returncode != 0:
                raise InstallerError('signing the installer failed:\n%s' % run.stdout.strip())
            note = check_signature(tmp, ca_file)
        else:
            note = check_signature(source, ca_file)
            shutil.copyfile(source, tmp)
        os.replace(tmp, target)
        return note
    finally:
        if os.path.exists(tmp):
            os.remove(tmp)
