"""What the soak checks after every run, and where in the update a killed run was when it ended."""
import hashlib
import os
import re

from soak_plan import DELTA, UPDATER

# The updater's records: kept from run to run, rewritten through a scratch name.
RECORDS = {'korvane.log', 'korvane.log.1', 'korvane-digests.dat', 'releasesequence.dat', 'userdata.ini'}
# What it fetches into the folder besides game files, with the signatures fetched beside them.
CONTROL = {'updates.dat', 'gamefiles.dat', 'vostinstall.exe'}
# Endings of files the updater writes for a while and then renames or deletes; several may follow
# one another ("x.korvane-new.part").
SCRATCH = re.compile(r'(\.korvane-new|\.korvane-delta|\.korvane-index|\.part|\.[0-9a-f]+-[0-9a-f]+\.korvane-old)$')
SIGNATURE = '.minisig'

# "recording" covers everything after the last file is in place: the replay floor, the clean-up, the
# progress bar's final sweep and the game's start.
PHASES = ['checking', 'planning', 'whole transfer', 'resumed transfer', 'delta transfer', 'replacing',
          'replacing in use', 'recording']


def listing(folder):
    """Every file below folder, '/' separated and relative."""
    found = []
    for top, _, files in os.walk(folder):
        for name in files:
            found.append(os.path.relpath(os.path.join(top, name), folder).replace(os.sep, '/'))
    return sorted(found)


def snapshot(folder):
    """Path -> digest of every file below folder (a changed byte or a new name shows)."""
    return {p: hashlib.md5(open(os.path.join(folder, p), 'rb').read()).hexdigest() for p in listing(folder)}


def strip_scratch(name):
    """The name without its scratch endings, and whether it had any."""
    stem, had = name, False
    while True:
        m = SCRATCH.search(stem)
        if not m or m.start() == 0:
            return stem, had
        stem, had = stem[:m.start()], True


def is_known_base(folded, listed):
    if folded.endswith(SIGNATURE):
        folded = folded[:-len(SIGNATURE)]
    return folded in listed or folded in RECORDS or folded in CONTROL


def read(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except FileNotFoundError:
        return None


def check_files(install, release, after_kill, pid):
    """Violations of the installation: a listed file that is neither old nor new (after a kill) or not
    new (after a completed run), a name that is no game file and none of the updater's, and after a
    completed run any scratch name left but one: the old copy of the updater's own program, which that
    very run (pid) set aside and could not delete while it ran; the next start deletes it, so one of an
    earlier run is a violation. Returns (violations, files checked)."""
    violations = []
    listed = {p.lower() for p in release.new}
    for path in sorted(release.new):
        data = read(os.path.join(install, *path.split('/')))
        if data is None:
            violations.append('missing: %s' % path)
        elif data == release.new[path]:
            continue
        elif data != release.old[path] or not after_kill:
            violations.append('%s: %s' % ('partial or foreign bytes' if data != release.old[path] else 'still old', path))
    for name in listing(install):
        folded = name.lower()
        stem, scratch = strip_scratch(folded)
        if not is_known_base(stem, listed):
            violations.append('unknown name: %s' % name)
        elif scratch and not after_kill and not _own_program_copy(folded, release, pid):
            violations.append('scratch file left: %s' % name)
    return violations, len(release.new)


def _own_program_copy(folded, release, pid):
    return any(folded.startswith(p.lower() + '.%x-' % pid) and folded.endswith('.korvane-old')
               for p in release.of_kind(UPDATER))


def _fnv1a(data):
    h = 1469598103934665603
    for byte in data:
        h = ((h ^ byte) * 1099511628211) & 0xffffffffffffffff
    return h


def _sealed_cache(data):
    """The digest cache's own seal holds: header, then a last line with the entry count and checksum."""
    if not data.startswith(b'korvane digest cache 1\n') or not data.endswith(b'\n'):
        return False
    cut = data.rfind(b'\nend ', 0, len(data) - 1) + 1
    words = data[cut:].split()
    if cut == 0 or len(words) != 3:
        return False
    body = data[:cut]
    return int(words[1]) == body.count(b'\n') - 1 and int(words[2], 16) == _fnv1a(body)


def check_records(install, floor):
    """The records a run rewrites are never seen half written: the digest cache, where there is one,
    carries its seal; the replay floor, once a run has set it, holds that very text (a cut-off write
    must not lower it)."""
    violations = []
    cache = read(os.path.join(install, 'korvane-digests.dat'))
    if cache is not None and not _sealed_cache(cache):
        violations.append('digest cache without its seal')
    sequence = read(os.path.join(install, 'releaseSequence.dat'))
    if floor is not None and sequence != floor:
        violations.append('replay floor changed: %r' % sequence)
    return violations


def check_outside(before, after, where):
    changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
    return ['changed outside the installation: %s/%s' % (where, p) for p in changed]


def _expected_bytes(record, sizes):
    """How many body bytes a complete answer to the request carries, or None when unknown."""
    size = sizes.get(record['path'].split('?')[0])
    if size is None or record.get('method') != 'GET':
        return None
    m = re.match(r'bytes=(\d*)-(\d*)$', record.get('range') or '')
    if record.get('status') != 206 or not m:
        return size
    first = int(m.group(1)) if m.group(1) else max(0, size - int(m.group(2)))
    last = int(m.group(2)) if m.group(1) and m.group(2) else size - 1
    return min(last, size - 1) - first + 1


def _transfer_kind(record, path, release):
    if record.get('range'):
        return 'delta transfer' if release.kind[path] in (DELTA, UPDATER) else 'resumed transfer'
    return 'whole transfer'


def kill_phase(records, mirror, sizes, release, install, pid, rng, after_put_in_place=False):
    """The phase a killed run was in, from the requests it made (and how far their answers got) and
    what it left in the folder. A kill made right after a file took its place is a replacing (or
    recording) one, whatever transfers ran beside it."""
    by_folded = {p.lower(): p for p in release.new}
    cut, asked_files, manifest = [], False, False
    for record in records:
        url = record['path'].split('?')[0]
        if not url.startswith(mirror):
            continue
        rel = url[len(mirror):]
        if rel == 'gameFiles.txt' and record.get('status') == 200:
            manifest = True
        path = by_folded.get(rel.lower())
        if path is None:
            continue
        asked_files = True
        expected = _expected_bytes(record, sizes)
        if record.get('status') not in (200, 206) or (expected is not None and record.get('bytes', 0) < expected):
            cut.append(_transfer_kind(record, path, release))
    if cut and not after_put_in_place:
        # Several files arrive at once: one of them, picked at random, names the moment.
        return rng.choice(sorted(cut))
    if not manifest:
        return 'checking'
    if not asked_files:
        return 'planning'
    # Its own old copies carry its process id (earlier runs' may still wait for the next start).
    own = '.%x-' % pid
    names = listing(install)
    if any(n.endswith('.korvane-old') and own in n for n in names) or any(read(os.path.join(install, *p.split('/'))) is None
                                                            for p in release.new):
        return 'replacing in use'
    if all(read(os.path.join(install, *p.split('/'))) == release.new[p] for p in release.new):
        return 'recording'
    return 'replacing'
