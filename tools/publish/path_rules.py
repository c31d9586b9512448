"""Which game file names can be published.

A manifest path is joined from the game folder's name components with backslashes, because that is
how the updater lays the file out below the installation folder. The updater refuses a manifest
that holds a path it could be tricked with (updater_refusal), so publishing one would break every
player's update; the further rules keep out names that Windows cannot store or that would name the
same file twice there.
"""
import re

# The updater builds "<install folder><path>" in a 260-byte buffer; the usual install folder
# "C:\Program Files (x86)\QELO\" takes 28 of them and the terminating zero one more.
MAX_PATH_BYTES = 231

# Files the mirror folder holds next to the game files; a game file of the same name would clash.
MIRROR_OWN_NAMES = ('gamefiles.txt', 'vostinstall.exe')

_RESERVED = {'CON', 'PRN', 'AUX', 'NUL'} | {'COM%d' % i for i in range(1, 10)} | {'LPT%d' % i for i in range(1, 10)}
_BAD_CHARS = re.compile(r'[<>:"|?*\x00-\x1f]')


def updater_refusal(path):
    """The reason the updater would refuse this manifest path, or None when it takes it."""
    if path == '':
        return 'an empty path'
    if path[0] in '\\/':
        if len(path) > 1 and path[1] in '\\/':
            return 'a UNC path'
        return 'a leading separator'
    if len(path) >= 2 and path[1] == ':' and path[0].isascii() and path[0].isalpha():
        return 'a drive letter'
    if ':' in path:
        return "a ':' (an alternate data stream on Windows)"
    if '\0' in path:
        return 'a zero byte'
    # Windows drops trailing dots and blanks from a name, so "..." or ".. " climb a level too.
    if any('..' in part and part.strip('. ') == '' for part in re.split(r'[\\/]', path)):
        return "a '..' component"
    return None


def component_refusals(name):
    """Reasons one file or folder name cannot be stored under that name on Windows."""
    reasons = []
    if '\\' in name:
        reasons.append('a backslash inside a name')
    bad = sorted(set(_BAD_CHARS.findall(name)))
    if bad:
        reasons.append('characters Windows does not allow in names (%s)' % ' '.join(repr(c) for c in bad))
    if name.endswith(('.', ' ')):
        reasons.append('a name ending in a dot or blank')
    if name.split('.')[0].rstrip(' ').upper() in _RESERVED:
        reasons.append('a reserved device name')
    return reasons


def path_refusals(components):
    """Every reason the game file with these name components (str) is refused; empty when it is fine."""
    path = '\\'.join(components)
    reasons = []
    verdict = updater_refusal(path)
    if verdict:
        reasons.append(verdict)
    for name in components:
        reasons.extend(r for r in component_refusals(name) if r not in reasons)
    if len(components) == 1 and components[0].lower() in MIRROR_OWN_NAMES:
        reasons.append("the name of the mirror's own %s" % components[0])
    size = len(path.encode('utf-8'))
    if size > MAX_PATH_BYTES:
        reasons.append('%d bytes long, more than the %d that fit below the install folder' % (size, MAX_PATH_BYTES))
    return reasons


def windows_key(path):
    """The form under which Windows considers two paths the same file."""
    return path.casefold()
