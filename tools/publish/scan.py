"""Finds the files of a game folder that go into a release, and those that cannot."""
import os
import stat
from dataclasses import dataclass, field

from path_rules import path_refusals, windows_key

# The updater's own per-machine state in the install folder: publishing these would reset every
# player's mirror list, pending manifest or user data on the next update.
UPDATER_STATE_FILES = ('updates.dat', 'gamefiles.dat', 'userdata.ini')


@dataclass
class GameFile:
    path: str          # manifest path, name components joined with backslashes
    source: str        # where the file is on this machine
    size: int
    mtime: int


@dataclass
class Scan:
    files: list = field(default_factory=list)      # GameFile, sorted by path
    refused: list = field(default_factory=list)    # (shown name, [reasons])
    skipped: list = field(default_factory=list)    # (shown name, why)

    @property
    def total_bytes(self):
        return sum(f.size for f in self.files)


def _shown(parts):
    """The name for messages; bytes that are not UTF-8 appear as \\xNN."""
    return '/'.join(p.decode('utf-8', 'backslashreplace') for p in parts)


def scan_game_folder(root, include_hidden=False):
    """Lists the game folder below root: every regular file, refused names with their reasons."""
    result = Scan()
    root_b = os.fsencode(root)
    for dirpath, dirnames, filenames in os.walk(root_b, followlinks=False):
        rel_dir = os.path.relpath(dirpath, root_b)
        base = [] if rel_dir == b'.' else rel_dir.split(os.sep.encode())
        for name in sorted(dirnames):
            full = os.path.join(dirpath, name)
            if os.path.islink(full):
                result.skipped.append((_shown(base + [name]) + '/', 'a symbolic link to a folder'))
            elif name.startswith(b'.') and not include_hidden:
                result.skipped.append((_shown(base + [name]) + '/', 'hidden'))
        dirnames[:] = sorted(d for d in dirnames
                             if not os.path.islink(os.path.join(dirpath, d))
                             and (include_hidden or not d.startswith(b'.')))
        for name in sorted(filenames):
            _add_file(result, root_b, base + [name], include_hidden)
    _refuse_windows_duplicates(result)
    result.files.sort(key=lambda f: f.path)
    return result


def _add_file(result, root_b, parts, include_hidden):
    shown = _shown(parts)
    name = parts[-1]
    if name.startswith(b'.') and not include_hidden:
        result.skipped.append((shown, 'hidden'))
        return
    if len(parts) == 1 and name.decode('utf-8', 'replace').lower() in UPDATER_STATE_FILES:
        result.skipped.append((shown, "the updater's own state file"))
        return
    try:
        components = [p.decode('utf-8') for p in parts]
    except UnicodeDecodeError:
        result.refused.append((shown, ['a name that is not UTF-8']))
        return
    full = os.path.join(root_b, *parts)
    try:
        st = os.stat(full)
    except OSError as e:
        result.refused.append((shown, ['unreadable (%s)' % e.strerror]))
        return
    if not stat.S_ISREG(st.st_mode):
        result.skipped.append((shown, 'not a regular file'))
        return
    reasons = path_refusals(components)
    if reasons:
        result.refused.append((shown, reasons))
        return
    result.files.append(GameFile('\\'.join(components), os.fsdecode(full), st.st_size, int(st.st_mtime)))


def _refuse_windows_duplicates(result):
    """Names that differ only in case are one file on Windows, and a file cannot share a folder's name."""
    seen, folders = {}, {}
    for f in result.files:
        seen.setdefault(windows_key(f.path), []).append(f)
        parts = f.path.split('\\')
        for i in range(1, len(parts)):
            folders.setdefault(windows_key('\\'.join(parts[:i])), '\\'.join(parts[:i]))
    refused = []
    for key, group in seen.items():
        for f in group:
            clashes = ['the same file on Windows as %s' % o.path for o in group if o is not f]
            if key in folders:
                clashes.append('the same name on Windows as the folder %s' % folders[key])
            if clashes:
                refused.append(f)
                result.refused.append((f.path.replace('\\', '/'), clashes))
    for f in refused:
        result.files.remove(f)
