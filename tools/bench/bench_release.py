"""Pieces of the transfer benchmark's releases: a file put below a folder, and the 30 files every
installation already has (with fewer on disk the updater runs the full installer instead)."""
import hashlib
import os


def put(folder, rel, body):
    path = os.path.join(folder, *rel.split('/'))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(body)
    return path


def put_base_files(folders, assets):
    """The installed files into each folder, and their manifest entries into assets."""
    for i in range(30):
        body = b'base file %d\n' % i
        for folder in folders:
            put(folder, 'base/b%02d.dat' % i, body)
        assets['base\\b%02d.dat' % i] = {'len': len(body), 'md5': hashlib.md5(body).hexdigest()}
