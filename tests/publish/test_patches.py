"""Per-version patches from the publisher: written where they pay, reused, skipped where they do not."""
import hashlib
import json
import os
import shutil
import struct
import subprocess
import unittest

from support import MIRROR, OLD_TIME, TempDir, make_tree, publish, read_manifest

import patches


def unzstd(data):
    return subprocess.run(['zstd', '-q', '-d', '-c'], input=data, stdout=subprocess.PIPE, check=True).stdout


def apply_patch(old, patch):
    """The updater's reading of a patch, in Python: the new file's bytes."""
    assert patch[:8] == b'KVPATCH1'
    new_len, c, d, e = struct.unpack('<QQQQ', patch[8:40])
    assert 40 + c + d + e == len(patch)
    control, diff, extra = (unzstd(patch[a:b]) for a, b in ((40, 40 + c), (40 + c, 40 + c + d), (40 + c + d, len(patch))))
    new, old_pos, at_diff, at_extra = bytearray(), 0, 0, 0
    for at in range(0, len(control), 24):
        add, copy, seek = struct.unpack('<qqq', control[at:at + 24])
        for i in range(add):
            o = old[old_pos + i] if 0 <= old_pos + i < len(old) else 0
            new.append((diff[at_diff + i] + o) & 0xff)
        at_diff += add
        old_pos += add + seek
        new += extra[at_extra:at_extra + copy]
        at_extra += copy
    assert len(new) == new_len and at_diff == len(diff) and at_extra == len(extra)
    return bytes(new)


class PatchPublishTest(unittest.TestCase):
    def setUp(self):
        self.tmp = TempDir()
        self.addCleanup(self.tmp.cleanup)
        self.game, self.out = self.tmp.sub('game'), self.tmp.sub('out')

    def release(self, folder, *extra):
        run = publish(self.game, self.out, '--version', folder, '--mirror-folder', folder, '--quiet', *extra)
        self.assertEqual(0, run.returncode, run.stderr)
        return run.stdout, read_manifest(self.out, folder)['assets']

    def mirror(self, folder, manifest_path):
        return os.path.join(self.out, 'qelo-pc-update', 'files', folder, *manifest_path.split('\\'))

    def test_patches_written_reused_and_skipped(self):
        big = os.urandom(300 << 10)
        make_tree(self.game, {'data/big.pak': big, 'data/fresh.pak': os.urandom(200 << 10),
                              'small.txt': b'one' * 100, 'same.pak': os.urandom(100 << 10)})
        _, first = self.release('r1')
        self.assertNotIn('patches', first['data\\big.pak'])
        changed = big[:1000] + b'new bytes' + big[1000:200000] + os.urandom(50) + big[200050:]
        make_tree(self.game, {'data/big.pak': changed, 'data/fresh.pak': os.urandom(200 << 10), 'small.txt': b'two' * 100},
                  mtime=OLD_TIME + 1000)

        stdout, second = self.release('r2', '--patch-from', os.path.join(self.out, 'qelo-pc-update', 'files', 'r1'))
        self.assertIn('patches: 1 written, 0 reused, 1 not worth it', stdout)
        offers = second['data\\big.pak']['patches']
        self.assertEqual(1, len(offers))
        offer = offers[0]
        self.assertEqual(len(big), offer['oldLen'])
        self.assertEqual(hashlib.md5(big).hexdigest(), offer['oldMd5'])
        self.assertEqual('data\\big.pak.%s.kpatch' % offer['oldMd5'], offer['patch'])
        with open(self.mirror('r2', offer['patch']), 'rb') as f:
            data = f.read()
        self.assertEqual(len(data), offer['patchLen'])
        self.assertEqual(hashlib.md5(data).hexdigest(), offer['patchMd5'])
        self.assertEqual(hashlib.sha256(data).hexdigest(), offer['patchSha256'])
        self.assertLess(len(data), 10000)
        self.assertEqual(changed, apply_patch(big, data))
        # A file made anew gains nothing from a patch; small and unchanged files get none.
        for name in ('data\\fresh.pak', 'small.txt', 'same.pak'):
            self.assertNotIn('patches', second[name], name)

        # Published again over itself, the default sources (the newest other release, r1) are used and
        # the patch is reused unread; pruning keeps it.
        stdout, third = self.release('r2', '--patches', '--incremental', '--prune')
        self.assertIn('patches: 0 written, 1 reused, 1 not worth it', stdout)
        self.assertEqual(offers, third['data\\big.pak']['patches'])
        self.assertTrue(os.path.isfile(self.mirror('r2', offer['patch'])))

        # A patch someone replaced on the mirror is written again.
        with open(self.mirror('r2', offer['patch']), 'ab') as f:
            f.write(b'x')
        stdout, fourth = self.release('r2', '--patches', '--incremental')
        self.assertIn('patches: 1 written, 0 reused', stdout)
        self.assertEqual(offers, fourth['data\\big.pak']['patches'])

        # Without the options the manifest is as before.
        _, plain = self.release('r2')
        self.assertNotIn('patches', plain['data\\big.pak'])

    def test_pairs_not_worth_a_patch_are_not_made_again(self):
        # bsdiff is the publisher's costly step: a wrapper first on PATH counts its runs.
        tools, runs = self.tmp.sub('tools'), self.tmp.sub('bsdiff-runs')
        os.makedirs(tools)
        with open(os.path.join(tools, 'bsdiff'), 'w') as f:
            f.write('#!/bin/sh\necho "$2" >> "%s"\nexec "%s" "$@"\n' % (runs, shutil.which('bsdiff')))
        os.chmod(os.path.join(tools, 'bsdiff'), 0o755)
        env = dict(os.environ, PATH=tools + os.pathsep + os.environ['PATH'])

        def release(*extra):
            if os.path.exists(runs):
                os.remove(runs)
            run = publish(self.game, self.out, '--version', 'r2', '--mirror-folder', 'r2', '--quiet', *extra, env=env)
            self.assertEqual(0, run.returncode, run.stderr)
            made = []
            if os.path.exists(runs):
                with open(runs) as f:
                    made = f.read().split()
            return run.stdout, read_manifest(self.out, 'r2')['assets'], [os.path.basename(m) for m in made]

        big = os.urandom(300 << 10)
        make_tree(self.game, {'data/big.pak': big, 'data/fresh.pak': os.urandom(200 << 10)})
        self.release('r1')
        changed = big[:1000] + b'new bytes' + big[1000:]
        make_tree(self.game, {'data/big.pak': changed, 'data/fresh.pak': os.urandom(200 << 10)}, mtime=OLD_TIME + 1000)
        record = os.path.join(self.out, 'qelo-pc-update', 'files', '.r2.patches-not-kept.json')

        stdout, assets, made = release('--patch-from', os.path.join(self.out, 'qelo-pc-update', 'files', 'r1'))
        self.assertIn('patches: 1 written, 0 reused, 1 not worth it (0 known from before)', stdout)
        self.assertEqual(['big.pak', 'fresh.pak'], sorted(made))
        offers = assets['data\\big.pak']['patches']
        self.assertNotIn('patches', assets['data\\fresh.pak'])
        self.assertTrue(os.path.isfile(record))

        # The same pairs again: the kept patch is reused and the useless one is not made again.
        stdout, assets, made = release('--patches', '--incremental')
        self.assertIn('patches: 0 written, 1 reused, 1 not worth it (1 known from before)', stdout)
        self.assertEqual([], made)
        self.assertEqual(offers, assets['data\\big.pak']['patches'])
        self.assertNotIn('patches', assets['data\\fresh.pak'])

        # Decided under other settings, or a record that does not read: made again, then remembered anew.
        with open(record) as f:
            kept = json.load(f)
        kept['settings']['worthFraction'] = 0.5
        for spoilt in (json.dumps(kept), '{"version": 1, "pairs": ', '[]'):
            with open(record, 'w') as f:
                f.write(spoilt)
            stdout, assets, made = release('--patches', '--incremental')
            self.assertIn('1 not worth it (0 known from before)', stdout, spoilt)
            self.assertEqual(['fresh.pak'], made, spoilt)
            self.assertNotIn('patches', assets['data\\fresh.pak'])
            self.assertEqual([], release('--patches', '--incremental')[2], spoilt)

        # A changed file is a pair of other digests.
        make_tree(self.game, {'data/fresh.pak': os.urandom(200 << 10)}, mtime=OLD_TIME + 2000)
        stdout, _, made = release('--patches', '--incremental')
        self.assertIn('1 not worth it (0 known from before)', stdout)
        self.assertEqual(['fresh.pak'], made)

    def test_a_game_file_named_like_a_patch_is_refused(self):
        make_tree(self.game, {'data/a.pak': os.urandom(100 << 10),
                              'data/a.pak.0123456789abcdef0123456789ABCDEF.kpatch': b'mine',
                              'b.pak.0123456789abcdef0123456789abcdef.kpatch': b'of no file here'})
        _, first = self.release('r1')  # without patches nothing clashes
        self.assertIn('data\\a.pak.0123456789abcdef0123456789ABCDEF.kpatch', first)
        for options in (('--patches',), ('--patch-from', os.path.join(self.out, 'qelo-pc-update', 'files', 'r1'))):
            run = publish(self.game, self.out, '--version', 'r2', '--mirror-folder', 'r2', '--quiet', *options)
            self.assertEqual(1, run.returncode, options)
            self.assertIn('data\\a.pak.0123456789abcdef0123456789ABCDEF.kpatch: named like a per-version patch of '
                          'another file', run.stderr)
            self.assertNotIn('b.pak', run.stderr)
            self.assertFalse(os.path.exists(os.path.join(self.out, 'qelo-pc-update', 'files', 'r2', 'gameFiles.txt')))

    def test_records_without_progress_fold_into_the_one_before(self):
        def control(*records):
            out = b''
            for r in records:
                for v in r:
                    out += abs(v).to_bytes(8, 'little')[:7] + bytes([(abs(v) >> 56) | (0x80 if v < 0 else 0)])
            return out
        self.assertEqual([(0, 0, 7), (5, 1, -4), (2, 0, 4)],
                         patches.records_of(control((0, 0, 5), (0, 0, 2), (5, 1, -3), (0, 0, -1), (2, 0, 4))))


if __name__ == '__main__':
    unittest.main()
