"""Which game file names can be published.

A manifest path is joined from the game folder's name components with backslashes, because that is
how the updater lays the file out below the installation folder. The updater refuses a manifest
that holds a path it could be tricked with (updater_refusal), so publishing one would break every
player's update; the further rules keep out names that Windows cannot store or that would name the
same file twice there.
"""
import re

# Where the installer puts the game; players' folders are no longer than this.
INSTALL_FOLDER = 'C:\\Program Files (x86)\\QELO\\'
# The updater builds "<install folder><path>" in a 260-byte UTF-8 buffer, terminating zero included:
# 231 bytes are left for the path. Windows counts UTF-16 units, never more than UTF-8 bytes, so the
# game opens whatever fits here (at most MAX_PATH - 1 = 259 characters).
MAX_PATH_BYTES = 260 - 1 - len(INSTALL_FOLDER.encode('utf-8'))
# CreateDirectory keeps room for an 8.3 name below a folder: the updater, the installer and the game
# make folders of at most 247 characters without the extended-length form.
MAX_FOLDER_CHARS = 247

# Files the mirror folder holds next to the game files; a game file of the same name would clash.
MIRROR_OWN_NAMES = ('gamefiles.txt', 'vostinstall.exe')

# Device names answer in every folder, with any extension; Windows counts the superscript digits 1 to 3
# as port numbers too.
_PORT_NUMBERS = [str(i) for i in range(1, 10)] + ['\u00b9', '\u00b2', '\u00b3']
_DEVICES = ({'CON', 'PRN', 'AUX', 'NUL', 'CONIN$', 'CONOUT$'}
            | {port + n for port in ('COM', 'LPT') for n in _PORT_NUMBERS})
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
    if any('\ud800' <= c <= '\udfff' for c in path):
        return 'a name that is not UTF-8'
    parts = re.split(r'[\\/]', path)
    # Windows drops trailing dots and blanks from a name, so "..." or ".. " climb a level too.
    if any('..' in part and part.strip('. ') == '' for part in parts):
        return "a '..' component"
    if any(_names_device(part) for part in parts):
        return 'a reserved device name'
    return None


def _names_device(name):
    base = name.split('.')[0].rstrip(' ')
    # Only ASCII letters change case here: Python would also turn a dotless i into I.
    return ''.join(c.upper() if c.isascii() else c for c in base) in _DEVICES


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
    size = len(path.encode('utf-8', 'surrogateescape'))
    if size > MAX_PATH_BYTES:
        reasons.append('%d bytes long, more than the %d that fit below the install folder' % (size, MAX_PATH_BYTES))
    folder = windows_length(INSTALL_FOLDER + '\\'.join(components[:-1]))
    if len(components) > 1 and folder > MAX_FOLDER_CHARS:
        reasons.append('a folder of %d characters below the install folder, more than the %d Windows creates'
                       % (folder, MAX_FOLDER_CHARS))
    return reasons


def windows_length(path):
    """The length of a path as Windows counts it: UTF-16 units."""
    return len(path.encode('utf-16-le', 'surrogatepass')) // 2


def windows_key(path):
    """The form under which Windows considers two paths the same file."""
    return path.casefold()
