"""The publisher's memory of patches it computed and did not keep.

Making a patch costs bsdiff minutes and about 17 times the file's size in memory; one that then saves too
little is dropped and, without this record, made again on every publish of the same pair. The record lies
beside the release's mirror folder, outside it, so players never fetch it and pruning never sees it. It
holds only the pairs met in the last publish, and only while the settings that decided them are the same:
a changed setting forgets them all, a changed file is a pair of other digests.
"""
import json
import os

from transfer import write_atomically

RECORD_VERSION = 1


def record_path(files_root, mirror_folder):
    # Mirror folders start with a letter or a digit, so this name never is one of them.
    return os.path.join(files_root, '.%s.patches-not-kept.json' % mirror_folder)


def _key(old_md5, old_len, new_md5, new_len):
    return '%s:%d>%s:%d' % (old_md5, old_len, new_md5, new_len)


class UnkeptPatches:
    def __init__(self, path, settings):
        self.path, self.settings = path, dict(settings)
        self._known, self._met = {}, {}
        self.remembered = 0
        try:
            with open(path, 'rb') as f:
                record = json.loads(f.read().decode('utf-8'))
        except (OSError, ValueError):
            return  # none yet, or unreadable: every pair is computed as if new
        if not isinstance(record, dict) or record.get('version') != RECORD_VERSION \
                or record.get('settings') != self.settings or not isinstance(record.get('pairs'), dict):
            return
        self._known = {k: v for k, v in record['pairs'].items() if isinstance(v, dict)}

    def known(self, old_md5, old_len, new_md5, new_len):
        """True when this pair's patch was found not worth keeping under the same settings."""
        key = _key(old_md5, old_len, new_md5, new_len)
        found = self._known.get(key)
        if found is None:
            return False
        self._met[key] = found
        self.remembered += 1
        return True

    def remember(self, old_md5, old_len, new_md5, new_len, patch_len, compressed_len):
        self._met[_key(old_md5, old_len, new_md5, new_len)] = {'patchLen': patch_len, 'compressedLen': compressed_len}

    def save(self):
        record = {'version': RECORD_VERSION, 'settings': self.settings, 'pairs': self._met}
        write_atomically(self.path, (json.dumps(record, indent=1, sort_keys=True) + '\n').encode('utf-8'))
