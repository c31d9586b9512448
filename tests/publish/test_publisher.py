"""The publisher: mirror layout and manifest, refused names, incremental digests, installer, progress."""
import contextlib
import hashlib
import io
import os
import re
import shutil
import subprocess
import time
import unittest

from support import MIRROR, OLD_TIME, TempDir, make_tree, publish, read_manifest

import korvane_publish
from path_rules import path_refusals, updater_refusal
from transfer import ChangedWhileReading, copy_with_digest

URL1 = 'http://127.0.0.1:8000/qelo-pc-update/files/default/'
URL2 = 'https://mirror2.example/qelo/'


def percent_decoded(text):
    """The bytes a table cell stands for: %XX is one byte."""
    out, at = bytearray(), 0
    while at < len(text):
        if text[at] == '%':
            out.append(int(text[at + 1:at + 3], 16))
            at += 3
        else:
            out += text[at].encode('utf-8')
            at += 1
    return bytes(out)


class PublishCase(unittest.TestCase):
    def setUp(self):
        self.tmp = TempDir()
        self.addCleanup(self.tmp.cleanup)
        self.game = self.tmp.sub('game')
        self.out = self.tmp.sub('out')

    def mirror_file(self, *parts):
        return os.path.join(self.out, MIRROR, *parts)


class LayoutTest(PublishCase):
    GAME = {
        'Game.exe': b'MZ' + bytes(range(256)) * 40,
        'data/level1.pak': b'level one',
        '数据/存档.dat': '存档'.encode('utf-8'),
        'empty.bin': b'',
        'VERSION': b'1.2.3\r\n',
    }
    NOT_PUBLISHED = {'userdata.ini': b'[qarvel]', 'gameFiles.dat': b'{}', '.git/config': b'x', 'data/.cache': b'x'}

    def test_manifest_mirror_files_and_mirror_list(self):
        make_tree(self.game, {**self.GAME, **self.NOT_PUBLISHED})
        run = publish(self.game, self.out, '--version', '1.2.3', '--mirror', URL1, '--mirror', URL2)
        self.assertEqual(0, run.returncode, run.stderr)

        assets = read_manifest(self.out)['assets']
        expected = {name.replace('/', '\\'): content for name, content in self.GAME.items()}
        self.assertEqual(set(expected), set(assets))
        for path, content in expected.items():
            with self.subTest(path=path):
                self.assertEqual({'len': len(content), 'md5': hashlib.md5(content).hexdigest(),
                                  'sha256': hashlib.sha256(content).hexdigest(), 'timestamp': OLD_TIME,
                                  'path': path}, assets[path])
                with open(self.mirror_file(*path.split('\\')), 'rb') as f:
                    self.assertEqual(content, f.read())
        for name in self.NOT_PUBLISHED:
            self.assertFalse(os.path.exists(self.mirror_file(*name.split('/'))), name)
        self.assertIn("userdata.ini: the updater's own state file", run.stderr)

        with open(os.path.join(self.out, 'qelo-pc-update', 'version', '1.2.3', 'updates.txt'), 'rb') as f:
            self.assertEqual((URL1 + '\n' + URL2 + '\n').encode(), f.read())
        leftovers = [n for _, _, names in os.walk(self.out) for n in names if n.endswith('.publishing')]
        self.assertEqual([], leftovers)

    def test_download_limit_is_published_only_when_given(self):
        make_tree(self.game, {'a.txt': b'a'})
        for extra, member in (([], None), (['--download-limit', '2048'], 2048)):
            with self.subTest(extra=extra):
                run = publish(self.game, self.out, '--version', '1.2.3', *extra)
                self.assertEqual(0, run.returncode, run.stderr)
                self.assertEqual(member, read_manifest(self.out).get('downloadLimit'))

    def test_release_notes_warn_about_what_breaks_updates(self):
        make_tree(self.game, {'a.txt': b'a', 'VERSION': b'1.0.0'})
        run = publish(self.game, self.out, '--version', '1.0.1')
        self.assertEqual(0, run.returncode, run.stderr)
        for text in ('fewer than 30 files', 'no vostInstall.exe', "VERSION says '1.0.0', not '1.0.1'",
                     'built-in qelo-pc-update/files/default/'):
            self.assertIn(text, run.stderr)
        with open(os.path.join(self.out, 'qelo-pc-update', 'version', '1.0.1', 'updates.txt'), 'rb') as f:
            self.assertEqual(b'', f.read())
        quiet = publish(self.game, self.out, '--version', '1.0.1', '--quiet')
        self.assertEqual('', quiet.stderr)


class RefusedNamesTest(PublishCase):
    # file name on disk (one name: backslashes and colons are plain characters on Linux) -> reason shown
    REFUSED = [
        ('C:evil.txt', 'a drive letter'),
        ('a\\..\\b.txt', "a '..' component"),
        ('\\\\srv\\share.txt', 'a UNC path'),
        ('\\root.txt', 'a leading separator'),
        ('ab:stream', "a ':'"),
        ('sub/con.txt', 'a reserved device name'),
        ('what?.txt', 'characters Windows does not allow'),
        ('trail.', 'a name ending in a dot or blank'),
        (b'\xff\xfe.bin', 'a name that is not UTF-8'),
        ('L' * 240, 'more than the 231'),
        ('gameFiles.txt', "the mirror's own gameFiles.txt"),
        ('Dup.txt', 'the same file on Windows as dup.TXT'),
        ('dup.TXT', 'the same file on Windows as Dup.txt'),
        ('Maps', 'the same name on Windows as the folder maps'),
    ]

    def test_every_refused_name_is_reported_and_nothing_is_published(self):
        make_tree(self.game, {'good.txt': b'good', 'maps/m1.map': b'm', **{name: b'bad' for name, _ in self.REFUSED}})
        run = publish(self.game, self.out, '--version', '1.0')
        self.assertEqual(2, run.returncode, run.stderr)
        refused_lines = [l for l in run.stderr.splitlines() if l.startswith('refused: ')]
        self.assertEqual(len(self.REFUSED), len(refused_lines), run.stderr)
        for name, reason in self.REFUSED:
            shown = name.decode('utf-8', 'backslashreplace') if isinstance(name, bytes) else name
            with self.subTest(name=shown):
                self.assertTrue(any(l.startswith('refused: %s: ' % shown) and reason in l for l in refused_lines),
                                run.stderr)
        self.assertFalse(os.path.exists(self.out))

        run = publish(self.game, self.out, '--version', '1.0', '--skip-refused', '--quiet')
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual(['good.txt', 'maps\\m1.map'], list(read_manifest(self.out)['assets']))

    def test_updater_rules_agree_with_the_shared_table(self):
        with open(os.path.join(os.path.dirname(__file__), 'fixtures', 'path_cases.tsv'), encoding='utf-8') as f:
            rows = [line.rstrip('\n').split('\t', 1) for line in f if not line.startswith('#')]
        self.assertGreater(len(rows), 70)
        for verdict, written in rows:
            # A name as the publisher meets it on disk: bytes that are not UTF-8 arrive as lone surrogates.
            path = percent_decoded(written).decode('utf-8', 'surrogateescape')
            with self.subTest(path=written):
                self.assertIn(verdict, ('accept', 'refuse'))
                self.assertEqual(verdict == 'accept', updater_refusal(path) is None, updater_refusal(path))
                if verdict == 'refuse':
                    self.assertTrue(path_refusals(re.split(r'[\\/]', path)))

    def test_lengths_leave_room_for_the_install_folder(self):
        # The longest install folder is "C:\\Program Files (x86)\\QELO\\", 28 characters.
        cases = [
            (['a' * 231], None),
            (['a' * 232], 'more than the 231'),
            (['数' * 77], None),  # 231 bytes, 77 characters
            (['数' * 77 + 'a'], 'more than the 231'),
            (['d' * 219, 'f'], None),  # a 247-character folder
            (['d' * 220, 'f'], 'a folder of 248 characters'),
            (['d' * 100, 'e' * 118, 'f.txt'], None),
            (['d' * 100, 'e' * 119, 'f.txt'], 'a folder of 248 characters'),
            (['d' * 230, 'f'], 'more than the 231'),
        ]
        for components, reason in cases:
            with self.subTest(components=[c[:8] for c in components]):
                reasons = [r for r in path_refusals(components) if 'than the' in r]
                if reason is None:
                    self.assertEqual([], reasons)
                else:
                    self.assertTrue(any(reason in r for r in reasons), reasons)


class ArgumentsTest(PublishCase):
    BAD = [
        (['--version', '1.0 beta'], "version '1.0 beta'"),
        (['--version', '../x'], "version '../x'"),
        (['--version', ''], "version ''"),
        (['--version', 'v' * 65], 'version'),
        (['--version', '1', '--mirror-folder', '..'], "mirror folder '..'"),
        (['--version', '1', '--mirror', 'ftp://h/x/'], "mirror 'ftp://h/x/'"),
        (['--version', '1', '--mirror', 'http:///x/'], 'with a host'),
        (['--version', '1', '--mirror', 'http://h/a b/'], 'no blanks'),
        (['--version', '1', '--mirror', 'http://h/x/?a=1'], 'no query'),
        (['--version', '1', '--mirror', 'http://h/' + 'a' * 251], 'longer than the 259 bytes'),
        (['--version', '1', '--download-limit', '0'], '--download-limit must be'),
        (['--version', '1', '--download-limit', '-5'], '--download-limit must be'),
        (['--version', '1', '--download-limit', str((1 << 30) + 1)], '--download-limit must be'),
    ]

    def test_bad_version_folder_and_mirror_texts_fail_before_anything_is_written(self):
        make_tree(self.game, {'a.txt': b'a'})
        for extra, message in self.BAD:
            with self.subTest(args=extra):
                self.assertIn(message, self.fails([self.game, '--out', self.out, *extra]))
                self.assertFalse(os.path.exists(self.out))
        for game, out in ((self.game, os.path.join(self.game, 'www')), (self.tmp.path, self.game)):
            with self.subTest(game=game, out=out):
                self.assertIn('must not hold one another', self.fails([game, '--out', out, '--version', '1']))
        self.assertEqual(['a.txt'], os.listdir(self.game))

    def fails(self, argv):
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            self.assertEqual(1, korvane_publish.main(argv + ['--quiet']))
        return err.getvalue()


class IncrementalTest(PublishCase):
    def publish_incremental(self, *extra):
        run = publish(self.game, self.out, '--version', '2', '--incremental', '--quiet', *extra)
        self.assertEqual(0, run.returncode, run.stderr)
        return run.stdout, read_manifest(self.out)['assets']

    def test_digests_are_reused_only_for_files_whose_size_and_time_stayed(self):
        make_tree(self.game, {name: name.encode() * 3 for name in
                              ('keep.bin', 'same.bin', 'grown.bin', 'touched.bin', 'gone.bin', 'lost.bin')})
        # Written in the very second of the publish (a time stamp that is not older than the publish), and
        # then written again within that second: size and time stamp cannot tell the two apart.
        racy_time = int(time.time()) + 3600
        make_tree(self.game, {'racy.bin': b'racy.bin' * 3}, mtime=racy_time)
        stdout, before = self.publish_incremental()
        self.assertIn('0 digests reused', stdout)

        make_tree(self.game, {'same.bin': b'SAME.BIN' * 3})                 # same size and time: not looked at
        make_tree(self.game, {'grown.bin': b'grown.bin' * 4})
        make_tree(self.game, {'touched.bin': b'TOUCHED.BIN' * 3}, mtime=None)
        make_tree(self.game, {'racy.bin': b'RACY.BIN' * 3}, mtime=racy_time)
        os.remove(os.path.join(self.game, 'gone.bin'))
        os.remove(self.mirror_file('lost.bin'))

        stdout, after = self.publish_incremental('--prune')
        self.assertIn('2 digests reused, 1 pruned', stdout)
        self.assertEqual(before['keep.bin'], after['keep.bin'])
        self.assertEqual(before['same.bin'], after['same.bin'])
        for name, content in (('grown.bin', b'grown.bin' * 4), ('touched.bin', b'TOUCHED.BIN' * 3),
                              ('racy.bin', b'RACY.BIN' * 3), ('lost.bin', b'lost.bin' * 3)):
            with self.subTest(name=name):
                self.assertEqual(hashlib.md5(content).hexdigest(), after[name]['md5'])
                self.assertEqual(hashlib.sha256(content).hexdigest(), after[name]['sha256'])
                with open(self.mirror_file(name), 'rb') as f:
                    self.assertEqual(content, f.read())
        self.assertNotIn('gone.bin', after)
        self.assertFalse(os.path.exists(self.mirror_file('gone.bin')))

        run = publish(self.game, self.out, '--version', '2', '--quiet')   # a full publish trusts nothing
        self.assertEqual(hashlib.md5(b'SAME.BIN' * 3).hexdigest(), read_manifest(self.out)['assets']['same.bin']['md5'])
        self.assertIn('0 digests reused', run.stdout)


class BlockIndexTest(PublishCase):
    """Indexes beside large files, named in the manifest, reused while their file stays."""

    def publish_indexed(self, *extra):
        run = publish(self.game, self.out, '--version', '2', '--block-index', '--incremental', '--quiet', *extra)
        self.assertEqual(0, run.returncode, run.stderr)
        return run.stdout, read_manifest(self.out)['assets']

    def check_index(self, assets, name):
        index = self.mirror_file(*(name + '.blockindex').split('/'))
        with open(index, 'rb') as f:
            data = f.read()
        entry = assets[name.replace('/', '\\')]
        self.assertEqual(name.replace('/', '\\') + '.blockindex', entry['blockIndex'])
        self.assertEqual(len(data), entry['blockIndexLen'])
        self.assertEqual(hashlib.md5(data).hexdigest(), entry['blockIndexMd5'])
        self.assertEqual(b'KVBI', data[:4])
        self.assertLess(len(data) * 100, entry['len'])  # under 1 % of the file
        # The head an updater fetches first: a grouped index's header and group entries, a few KiB.
        head = entry['blockIndexHeadLen']
        self.assertEqual(2, int.from_bytes(data[4:6], 'little'))
        groups = -(-int.from_bytes(data[20:24], 'little') // int.from_bytes(data[24:28], 'little'))
        self.assertEqual(28 + 20 * groups, head)
        self.assertEqual(hashlib.md5(data[:head]).hexdigest(), entry['blockIndexHeadMd5'])
        return data

    def test_indexes_written_named_and_reused(self):
        big = os.urandom((1 << 20) + 5)
        make_tree(self.game, {'data/big.pak': big, 'other.pak': os.urandom(3 << 20),
                              'data/small.bin': os.urandom((1 << 20) - 1)})
        stdout, first = self.publish_indexed()
        self.assertIn('block indexes: 2 written, 0 reused', stdout)
        big_index = self.check_index(first, 'data/big.pak')
        self.check_index(first, 'other.pak')
        self.assertNotIn('blockIndex', first['data\\small.bin'])
        self.assertFalse(os.path.exists(self.mirror_file('data', 'small.bin.blockindex')))

        make_tree(self.game, {'other.pak': os.urandom(3 << 20)}, mtime=OLD_TIME + 1000)
        os.remove(os.path.join(self.game, 'data', 'small.bin'))
        stdout, second = self.publish_indexed('--prune')
        self.assertIn('block indexes: 1 written, 1 reused', stdout)
        self.assertEqual(big_index, self.check_index(second, 'data/big.pak'))
        self.check_index(second, 'other.pak')
        self.assertNotEqual(first['other.pak']['blockIndexMd5'], second['other.pak']['blockIndexMd5'])
        self.assertFalse(os.path.exists(self.mirror_file('data', 'small.bin.blockindex')))

        # An index someone replaced on the mirror is written again, not named with the old digest.
        with open(self.mirror_file('data', 'big.pak.blockindex'), 'ab') as f:
            f.write(b'x')
        stdout, third = self.publish_indexed()
        self.assertIn('block indexes: 1 written, 1 reused', stdout)
        self.assertEqual(big_index, self.check_index(third, 'data/big.pak'))

        # Without the option the manifest is as before: no index members.
        run = publish(self.game, self.out, '--version', '2', '--quiet')
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertNotIn('blockIndex', read_manifest(self.out)['assets']['data\\big.pak'])

    def test_a_game_file_named_like_an_index_is_refused(self):
        make_tree(self.game, {'a.pak': os.urandom(1 << 20), 'a.pak.blockindex': b'mine'})
        run = publish(self.game, self.out, '--version', '2', '--block-index', '--quiet')
        self.assertEqual(1, run.returncode)
        self.assertIn('named like the block index', run.stderr)


class TransferTest(PublishCase):
    def test_digest_spans_chunk_boundaries_and_a_file_changing_midway_is_not_published(self):
        content = bytes(range(256)) * 3 + b'tail'
        make_tree(self.game, {'f.bin': content})
        source = os.path.join(self.game, 'f.bin')
        target = self.mirror_file('f.bin')
        self.assertEqual((hashlib.md5(content).hexdigest(), hashlib.sha256(content).hexdigest(), len(content), OLD_TIME),
                         copy_with_digest(source, target, chunk=7))

        class Appender:
            appended = False

            def advance(self, n):
                if not self.appended:
                    self.appended = True
                    with open(source, 'ab') as f:
                        f.write(b'more')

        with self.assertRaises(ChangedWhileReading):
            copy_with_digest(source, target, progress=Appender(), chunk=100)
        with open(target, 'rb') as f:
            self.assertEqual(content, f.read())
        self.assertEqual(['f.bin'], os.listdir(os.path.dirname(target)))

    def test_link_mode_and_progress_lines(self):
        make_tree(self.game, {'a/%d.bin' % i: b'x' * i for i in range(1, 6)})
        run = publish(self.game, self.out, '--version', '1', '--link', '--progress')
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertTrue(os.path.samefile(os.path.join(self.game, 'a', '3.bin'), self.mirror_file('a', '3.bin')))
        lines = [l for l in run.stderr.splitlines() if '%' in l]
        self.assertTrue(lines and lines[-1].startswith('100%') and lines[-1].endswith('5/5 files'), run.stderr)
        quiet = publish(self.game, self.tmp.sub('out2'), '--version', '1')   # small releases show none
        self.assertFalse([l for l in quiet.stderr.splitlines() if '%' in l], quiet.stderr)


def _tool(*names):
    return next((shutil.which(n) for n in names if shutil.which(n)), None)


@unittest.skipUnless(_tool('osslsigncode') and _tool('openssl') and _tool('i686-w64-mingw32-gcc-posix'),
                     'needs osslsigncode, openssl and the mingw compiler (tools/setup.sh installs them)')
class SignedStubCase(PublishCase):
    @classmethod
    def setUpClass(cls):
        cls.keys = TempDir()
        d = cls.keys.path
        with open(os.path.join(d, 'stub.c'), 'w') as f:
            f.write('int main(void) { return 0; }\n')
        subprocess.run(['i686-w64-mingw32-gcc-posix', '-o', os.path.join(d, 'stub.exe'), os.path.join(d, 'stub.c')],
                       check=True, timeout=120)
        cls.cert, cls.key = os.path.join(d, 'cert.pem'), os.path.join(d, 'key.pem')
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj',
                        '/CN=Korvane Test Publisher', '-keyout', cls.key, '-out', cls.cert],
                       check=True, timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.stub = os.path.join(d, 'stub.exe')

    @classmethod
    def tearDownClass(cls):
        cls.keys.cleanup()

    def publish_installer(self, exe, *extra):
        return publish(self.game, self.out, '--version', '1', '--installer', exe, *extra)


class InstallerTest(SignedStubCase):

    def test_signed_installer_is_published_and_unsigned_or_altered_ones_are_refused(self):
        make_tree(self.game, {'a.txt': b'a'})
        installer = self.mirror_file('vostInstall.exe')

        run = self.publish_installer(self.stub)
        self.assertEqual(1, run.returncode)
        self.assertIn('is not signed', run.stderr)
        self.assertFalse(os.path.exists(installer))
        self.assertFalse(os.path.exists(self.mirror_file('gameFiles.txt')))

        run = self.publish_installer(self.stub, '--sign-cert', self.cert, '--sign-key', self.key)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn('signature intact', run.stderr)
        verify = subprocess.run(['osslsigncode', 'verify', '-CAfile', self.cert, '-in', installer],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(0, verify.returncode, verify.stdout)

        signed = self.tmp.sub('signed.exe')
        shutil.copyfile(installer, signed)
        run = self.publish_installer(signed, '--installer-ca', self.cert, '--incremental')
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn('signature verified', run.stderr)

        with open(signed, 'r+b') as f:
            f.seek(0x200)
            f.write(b'tampered')
        os.remove(installer)
        run = self.publish_installer(signed)
        self.assertEqual(1, run.returncode)
        self.assertIn('does not hold', run.stderr)
        self.assertFalse(os.path.exists(installer))


@unittest.skipUnless(_tool('minisign'), 'needs minisign (tools/setup.sh installs it)')
class ReleaseSigningTest(SignedStubCase):
    """Releases signed with a key from minisign -G: every signature holds for minisign -V."""

    def setUp(self):
        super().setUp()
        self.pub, self.release_key = self.tmp.sub('release.pub'), self.tmp.sub('release.key')
        subprocess.run(['minisign', '-G', '-W', '-p', self.pub, '-s', self.release_key], check=True, timeout=60,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        make_tree(self.game, {'a.txt': b'a', 'VERSION': b'7\r\n'})

    def signed(self, *extra):
        run = publish(self.game, self.out, '--version', '7', '--mirror', URL1, '--installer', self.stub,
                      '--sign-cert', self.cert, '--sign-key', self.key, '--release-key', self.release_key, *extra)
        self.assertEqual(0, run.returncode, run.stderr)
        return run

    def verified_comment(self, path):
        """The trusted comment minisign -V prints for path, failing the test when the signature does not hold."""
        run = subprocess.run(['minisign', '-V', '-p', self.pub, '-m', path], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=60)
        self.assertEqual(0, run.returncode, run.stdout)
        return dict(f.split(':', 1) for f in run.stdout.split('Trusted comment: ', 1)[1].split())

    def signed_files(self):
        return {'updates.txt': os.path.join(self.out, 'qelo-pc-update', 'version', '7', 'updates.txt'),
                'gameFiles.txt': self.mirror_file('gameFiles.txt'),
                'vostInstall.exe': self.mirror_file('vostInstall.exe')}

    def signed_contents(self):
        contents = {}
        for name, path in self.signed_files().items():
            with open(path, 'rb') as f, open(path + '.minisig', 'rb') as sig:
                contents[name] = (f.read(), sig.read())
        return contents

    def test_each_list_and_the_installer_verify_with_minisign(self):
        run = self.signed('--expires-days', '30')
        comments = {name: self.verified_comment(path) for name, path in self.signed_files().items()}
        sequence = comments['gameFiles.txt']['sequence']
        self.assertIn('signed as release ' + sequence, run.stdout)
        for name, fields in comments.items():
            with self.subTest(name=name):
                self.assertEqual((name, '7', sequence), (fields['file'], fields['version'], fields['sequence']))
                self.assertGreater(int(fields['expires']), time.time() + 29 * 86400)
        with open(self.mirror_file('vostInstall.exe'), 'rb') as f:
            installer = f.read()
        self.assertEqual((hashlib.sha256(installer).hexdigest(), str(len(installer))),
                         (comments['vostInstall.exe']['sha256'], comments['vostInstall.exe']['size']))
        self.assertEqual([], [n for n in os.listdir(self.mirror_file()) if 'publishing' in n or 'signing' in n])

        # One byte changed after signing: minisign refuses it too.
        path = self.signed_files()['gameFiles.txt']
        with open(path, 'r+b') as f:
            f.seek(3)
            f.write(b'#')
        altered = subprocess.run(['minisign', '-V', '-p', self.pub, '-m', path], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, timeout=60)
        self.assertNotEqual(0, altered.returncode)

    def test_releases_expire_unless_told_not_to(self):
        # A mirror that keeps serving one release (a freeze) must end in a visible failure by default.
        cases = [((), 30), (('--expires-days', '7'), 7), (('--expires-days', '0'), None)]
        for extra, days in cases:
            with self.subTest(extra=extra):
                before = int(time.time())
                run = self.signed(*extra)
                comments = {name: self.verified_comment(path) for name, path in self.signed_files().items()}
                for name, fields in comments.items():
                    if days is None:
                        self.assertNotIn('expires', fields, name)
                    else:
                        self.assertLessEqual(before + days * 86400, int(fields['expires']), name)
                        self.assertLessEqual(int(fields['expires']), int(time.time()) + days * 86400, name)
                self.assertEqual(days is None, 'warning: --expires-days 0' in run.stderr, run.stderr)
                if days:
                    self.assertIn('expires in %d days' % days, run.stderr)
        run = publish(self.game, self.out, '--version', '7', '--release-key', self.release_key, '--expires-days', '-1')
        self.assertNotEqual(0, run.returncode)

    def test_sequence_out_of_an_updaters_reach_is_refused(self):
        # Updaters refuse a sequence more than 10 years ahead of their clock; publishing one would make a
        # release no player accepts.
        self.signed()
        before = self.signed_contents()
        for lead, refused in ((11 * 366 * 86400, True), (9 * 366 * 86400, False)):
            with self.subTest(lead=lead):
                run = publish(self.game, self.out, '--version', '7', '--release-key', self.release_key,
                              '--sequence', str(int(time.time()) + lead))
                self.assertEqual(1 if refused else 0, run.returncode, run.stderr)
                self.assertEqual(refused, 'more than 10 years ahead' in run.stderr, run.stderr)
                if refused:
                    self.assertEqual(before, self.signed_contents())

    def test_sequence_only_grows(self):
        self.signed('--sequence', '10')
        self.assertEqual('10', self.verified_comment(self.signed_files()['gameFiles.txt'])['sequence'])
        # The next release without --installer: the installer left on the mirror carries the new number too.
        run = publish(self.game, self.out, '--version', '7', '--mirror', URL1, '--release-key', self.release_key)
        self.assertEqual(0, run.returncode, run.stderr)
        comments = {name: self.verified_comment(path) for name, path in self.signed_files().items()}
        grown = int(comments['gameFiles.txt']['sequence'])
        self.assertGreaterEqual(grown, int(time.time()) - 60)
        self.assertEqual({str(grown)}, {c['sequence'] for c in comments.values()})
        before = self.signed_contents()
        for lower in (str(grown), '5'):
            run = publish(self.game, self.out, '--version', '7', '--release-key', self.release_key, '--sequence', lower)
            self.assertEqual(1, run.returncode, run.stderr)
            self.assertIn('must grow', run.stderr)
        self.assertEqual(before, self.signed_contents())

if __name__ == '__main__':
    unittest.main()
