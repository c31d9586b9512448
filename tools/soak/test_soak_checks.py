"""The soak's own verdicts: what it calls a violation after a kill and after a completed run, and
which phase it names for the requests a killed run left."""
import os
import random
import shutil
import tempfile
import unittest

from soak_checks import _fnv1a, check_files, check_outside, check_records, kill_phase
from soak_plan import DELTA, RESUMED, UNCHANGED, UPDATER, WHOLE, Release, write_tree

MIRROR = '/m/'
PID = 0x1c4


def small_release():
    r = Release()
    r.add('a.dat', UNCHANGED, b'same', b'same')
    r.add('data/b.pak', WHOLE, b'old b', b'new b!')
    r.add('data/c.pak', DELTA, b'old c' * 10, b'new c' * 10)
    r.add('Korvane.exe', UPDATER, b'MZ old', b'MZ new')
    return r


def verdict(after_kill, files=None, remove=()):
    """What check_files says of the old release changed by files and remove, in a folder of its own."""
    release = small_release()
    folder = tempfile.mkdtemp()
    try:
        write_tree(folder, dict(release.old, **(files or {})))
        for name in remove:
            os.remove(os.path.join(folder, name))
        return check_files(folder, release, after_kill, PID)[0]
    finally:
        shutil.rmtree(folder)


class CheckFilesTest(unittest.TestCase):
    def test_after_a_kill(self):
        cases = [
            ('old bytes and scratch names of every kind', {'data/b.pak.korvane-new': b'ne',
                                                           'data/c.pak.korvane-delta': b'x',
                                                           'data/c.pak.korvane-index.part': b'x',
                                                           'gameFiles.dat.minisig.korvane-new': b'x',
                                                           'korvane-digests.dat.korvane-new': b'x',
                                                           'a.dat.9f-2.korvane-old': b'x'}, (), []),
            ('new bytes', {'data/b.pak': b'new b!'}, (), []),
            ('partial bytes', {'data/b.pak': b'new'}, (), ['partial or foreign bytes: data/b.pak']),
            ('missing', {}, ('data/b.pak',), ['missing: data/b.pak']),
            ('a name of nobody', {'data/stray.tmp': b'x'}, (), ['unknown name: data/stray.tmp']),
            ('a scratch ending on a name of nobody', {'other.dat.korvane-new': b'x'}, (),
             ['unknown name: other.dat.korvane-new']),
        ]
        for what, files, remove, expected in cases:
            with self.subTest(what):
                self.assertEqual(expected, verdict(True, files, remove))

    def test_after_a_completed_run(self):
        new = small_release().new
        cases = [
            ('all new, records beside', dict(new, **{'korvane.log': b'x', 'updates.dat': b'x'}), []),
            ('one still old', {'data/c.pak': new['data/c.pak'], 'Korvane.exe': new['Korvane.exe']},
             ['still old: data/b.pak']),
            ('a staging file left', dict(new, **{'data/b.pak.korvane-new': b'x'}),
             ['scratch file left: data/b.pak.korvane-new']),
            # The running program's own old copy waits for the next start; an earlier run's must be gone.
            ('its own program set aside', dict(new, **{'Korvane.exe.1c4-1.korvane-old': b'x'}), []),
            ('an earlier run\'s program set aside', dict(new, **{'Korvane.exe.99-1.korvane-old': b'x'}),
             ['scratch file left: Korvane.exe.99-1.korvane-old']),
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                self.assertEqual(expected, verdict(False, files))

    def test_outside(self):
        self.assertEqual([], check_outside({'a': '1'}, {'a': '1'}, 'out'))
        self.assertEqual(['changed outside the installation: out/a', 'changed outside the installation: out/b'],
                         check_outside({'a': '1'}, {'a': '2', 'b': '3'}, 'out'))


def sealed_cache(lines):
    body = b'korvane digest cache 1\n' + b''.join(lines)
    return body + b'end %d %x\n' % (len(lines), _fnv1a(body))


class CheckRecordsTest(unittest.TestCase):
    def test_records_are_whole_or_absent(self):
        cache = sealed_cache([b'0123 5 6 7 8 a.dat\n', b'4567 5 6 7 8 b.dat\n'])
        floor = b'file:releaseSequence.dat sequence:5\n'
        cases = [
            ('none yet', {}, None, []),
            ('whole cache, floor as set', {'korvane-digests.dat': cache, 'releaseSequence.dat': floor}, floor, []),
            ('cache cut short', {'korvane-digests.dat': cache[:-9]}, None, ['digest cache without its seal']),
            ('cache with a line lost', {'korvane-digests.dat': cache.replace(b'4567 5 6 7 8 b.dat\n', b'')}, None,
             ['digest cache without its seal']),
            ('floor emptied', {'releaseSequence.dat': b''}, floor, ["replay floor changed: b''"]),
            ('floor gone', {}, floor, ['replay floor changed: None']),
        ]
        for what, files, expected_floor, expected in cases:
            with self.subTest(what):
                folder = tempfile.mkdtemp()
                try:
                    write_tree(folder, files)
                    self.assertEqual(expected, check_records(folder, expected_floor))
                finally:
                    shutil.rmtree(folder)


class KillPhaseTest(unittest.TestCase):
    def test_phase_from_requests_and_files(self):
        release = small_release()
        release.add('data/r.ogg', RESUMED, b'old r', b'new r')
        sizes = {'/m/data/b.pak': 1000, '/m/data/c.pak': 1000, '/m/data/r.ogg': 1000, '/m/gameFiles.txt': 10}
        manifest = {'path': '/m/gameFiles.txt?time=1', 'status': 200, 'bytes': 10, 'method': 'GET', 'range': ''}

        def get(path, status, sent, asked=''):
            return {'path': path + '?1', 'status': status, 'bytes': sent, 'method': 'GET', 'range': asked}

        cases = [
            ('no manifest yet', [], release.old, 'checking'),
            ('manifest, no file asked', [manifest], release.old, 'planning'),
            ('whole file cut', [manifest, get('/m/data/b.pak', 200, 10)], release.old, 'whole transfer'),
            ('resumed file cut', [manifest, get('/m/data/r.ogg', 206, 10, 'bytes=500-')], release.old,
             'resumed transfer'),
            ('delta range cut', [manifest, get('/m/data/c.pak', 206, 10, 'bytes=0-99')], release.old,
             'delta transfer'),
            ('delta range complete, files between old and new', [manifest, get('/m/data/c.pak', 206, 100, 'bytes=0-99')],
             release.old, 'replacing'),
            ('everything in place', [manifest, get('/m/data/b.pak', 200, 1000)], release.new, 'recording'),
            ('right after a file took its place, others in flight',
             [manifest, get('/m/data/b.pak', 200, 10), True], release.old, 'replacing'),
        ]
        for what, records, files, expected in cases:
            with self.subTest(what):
                placed = True in records
                records = [r for r in records if r is not True]
                folder = tempfile.mkdtemp()
                try:
                    write_tree(folder, files)
                    self.assertEqual(expected, kill_phase(records, MIRROR, sizes, release, folder, PID,
                                                          random.Random(1), placed))
                finally:
                    shutil.rmtree(folder)

    def test_own_set_aside_copy_is_replacing_in_use(self):
        release = small_release()
        folder = tempfile.mkdtemp()
        try:
            write_tree(folder, dict(release.old, **{'Korvane.exe.1c4-1.korvane-old': b'MZ old'}))
            records = [{'path': '/m/gameFiles.txt', 'status': 200, 'bytes': 10, 'method': 'GET', 'range': ''},
                       {'path': '/m/Korvane.exe', 'status': 200, 'bytes': 6, 'method': 'GET', 'range': ''}]
            sizes = {'/m/Korvane.exe': 6}
            self.assertEqual('replacing in use', kill_phase(records, MIRROR, sizes, release, folder, PID,
                                                            random.Random(1)))
            # Another run's copy says nothing about this one.
            os.rename(os.path.join(folder, 'Korvane.exe.1c4-1.korvane-old'),
                      os.path.join(folder, 'Korvane.exe.99-1.korvane-old'))
            self.assertEqual('replacing', kill_phase(records, MIRROR, sizes, release, folder, PID, random.Random(1)))
        finally:
            shutil.rmtree(folder)


if __name__ == '__main__':
    unittest.main()
