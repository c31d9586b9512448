"""The file manifest ("gameFiles.txt") as the updater reads it, and the previous one for reuse."""
import json
import re

_MD5 = re.compile(r'^[0-9a-f]{32}$')
_SHA256 = re.compile(r'^[0-9a-f]{64}$')


def build_manifest(entries, version, published_at, extra=None, download_limit=None):
    """entries: (path, size, md5, timestamp, sha256) tuples; extra: further members by path (the block
    index's); download_limit: the team's cap on the players' download rate in KiB/s, or None. Members
    the updater does not know it ignores (older updaters skip "sha256", the block index and the cap;
    one with release keys requires "sha256")."""
    assets = {}
    for path, size, md5, timestamp, sha256 in sorted(entries):
        assets[path] = {'len': size, 'md5': md5, 'sha256': sha256, 'timestamp': timestamp, 'path': path}
        assets[path].update((extra or {}).get(path, {}))
    doc = {'version': version, 'publishedAt': published_at, 'assets': assets}
    if download_limit:
        doc['downloadLimit'] = download_limit
    return (json.dumps(doc, ensure_ascii=False, indent=1) + '\n').encode('utf-8')


class Previous:
    """Digests of the last release that may be reused for files whose size and time stamp stayed.

    A file written during the second of the last release could have changed after it was digested
    without a new time stamp, so its digest is never trusted.
    """

    def __init__(self, text=None):
        self.entries = {}
        self.published_at = None
        if not text:
            return
        try:
            doc = json.loads(text)
        except ValueError:
            return
        if not isinstance(doc, dict):
            return
        if isinstance(doc.get('publishedAt'), int):
            self.published_at = doc['publishedAt']
        assets = doc.get('assets')
        if isinstance(assets, dict):
            for key, a in assets.items():
                if isinstance(a, dict):
                    path = a.get('path', key)
                    self.entries[path if isinstance(path, str) else key] = a

    @classmethod
    def load(cls, path):
        try:
            with open(path, 'rb') as f:
                return cls(f.read().decode('utf-8', 'replace'))
        except OSError:
            return cls()

    def reusable_digests(self, path, size, timestamp):
        """(md5, sha256) of the last release for an unchanged file, or None."""
        a = self.entries.get(path)
        if not a or a.get('len') != size or a.get('timestamp') != timestamp:
            return None
        md5, sha256 = a.get('md5'), a.get('sha256')
        if not isinstance(md5, str) or not _MD5.match(md5) or not isinstance(sha256, str) or not _SHA256.match(sha256):
            return None
        if self.published_at is not None and timestamp >= self.published_at:
            return None
        return md5, sha256
