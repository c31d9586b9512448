"""Packs of small files: what the publisher writes, names in the manifest, keeps and repacks."""
import hashlib
import os
import subprocess
import unittest

from support import OLD_TIME, make_tree, publish, read_manifest
from test_publisher import PublishCase


class PackChecks:
    def publish_packed(self, *extra):
        run = publish(self.game, self.out, '--version', '2', '--quiet', *extra)
        self.assertEqual(0, run.returncode, run.stderr)
        return run.stdout, read_manifest(self.out)['assets']

    def pack_bytes(self, name):
        with open(self.mirror_file(*name.split('/')), 'rb') as f:
            return f.read()

    def packs_on_mirror(self):
        folder = self.mirror_file('packs')
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def check_packed(self, assets, files):
        """Every packed file's bytes sit at its offset of a pack named by the pack's SHA-256."""
        for name, content in files.items():
            entry = assets[name.replace('/', '\\')]
            with self.subTest(name=name):
                pack = self.pack_bytes(entry['pack'])
                self.assertEqual('packs/%s.pack' % hashlib.sha256(pack).hexdigest(), entry['pack'])
                self.assertEqual(content, pack[entry['packOffset']:entry['packOffset'] + entry['len']])
                with open(self.mirror_file(*name.split('/')), 'rb') as f:
                    self.assertEqual(content, f.read())  # still there one by one


class PackTest(PackChecks, PublishCase):
    def test_small_files_are_packed_in_path_order_up_to_the_pack_size(self):
        files = {'b/%02d.lua' % i: os.urandom(1000 + i) for i in range(12)}
        files.update({'a.cfg': b'cfg', 'big.pak': os.urandom(1 << 20), 'nearly.pak': os.urandom((1 << 20) - 1),
                      'empty.txt': b''})
        make_tree(self.game, files)
        stdout, assets = self.publish_packed('--pack-below', '--pack-size', '5000')
        packed = {n: c for n, c in files.items() if 0 < len(c) <= 5000}
        self.check_packed(assets, packed)
        for name in ('big.pak', 'nearly.pak', 'empty.txt'):  # too big for the option, for a pack; empty
            self.assertNotIn('pack', assets[name])
        # In path order, each pack filled until the next file would pass the size, then the next pack.
        placed = sorted((assets[n.replace('/', '\\')]['pack'], assets[n.replace('/', '\\')]['packOffset'],
                         n.replace('/', '\\')) for n in packed)
        by_pack = {}
        for pack, offset, name in placed:
            by_pack.setdefault(pack, []).append(name)
        for pack, names in by_pack.items():
            self.assertEqual(sorted(names), names)
            self.assertLessEqual(len(self.pack_bytes(pack)), 5000)
            self.assertEqual(sum(assets[n]['len'] for n in names), len(self.pack_bytes(pack)))
        self.assertEqual(len(by_pack), len(self.packs_on_mirror()))
        self.assertGreaterEqual(len(by_pack), 3)
        self.assertIn('packs: %d written, 0 kept, 0 repacked' % len(by_pack), stdout)

    def test_pack_below_takes_a_size(self):
        make_tree(self.game, {'a.bin': os.urandom(100), 'b.bin': os.urandom(2000)})
        _, assets = self.publish_packed('--pack-below', '1K')
        self.assertIn('pack', assets['a.bin'])
        self.assertNotIn('pack', assets['b.bin'])
        make_tree(self.game, {'c.bin': os.urandom(1 << 20), 'd.bin': os.urandom((1 << 20) - 1)})
        _, assets = self.publish_packed('--pack-below')  # 1 MiB when no size is given
        self.assertNotIn('pack', assets['c.bin'])
        self.assertIn('pack', assets['d.bin'])
        run = publish(self.game, self.out, '--version', '2', '--pack-below', 'lots')
        self.assertEqual(2, run.returncode)
        self.assertIn('--pack-below', run.stderr)

    def test_without_the_option_nothing_is_packed(self):
        make_tree(self.game, {'a.bin': b'a', 'b.bin': b'b'})
        _, assets = self.publish_packed()
        self.assertNotIn('pack', assets['a.bin'])
        self.assertEqual([], self.packs_on_mirror())

    def test_incremental_keeps_packs_of_unchanged_files_and_repacks_half_empty_ones(self):
        first = {'a/%02d.dat' % i: os.urandom(100) for i in range(10)}
        second = {'b/%02d.dat' % i: os.urandom(100) for i in range(10)}
        make_tree(self.game, {**first, **second})
        _, before = self.publish_packed('--pack-below', '--pack-size', '1000', '--incremental')
        pack_a, pack_b = before['a\\00.dat']['pack'], before['b\\00.dat']['pack']
        self.assertNotEqual(pack_a, pack_b)

        # One of a's ten changes: the nine others keep their pack and offsets, the changed one goes into a
        # new pack. Seven of b's ten change: its live bytes fall below half and its three are repacked.
        changed = {'a/03.dat': os.urandom(100)}
        changed.update({'b/%02d.dat' % i: os.urandom(100) for i in range(7)})
        changed['new.dat'] = os.urandom(50)
        make_tree(self.game, changed, mtime=OLD_TIME + 100)
        stdout, after = self.publish_packed('--pack-below', '--pack-size', '1000', '--incremental', '--prune')
        self.assertIn('packs: 2 written, 1 kept, 1 repacked', stdout)
        for i in range(10):
            name = 'a\\%02d.dat' % i
            if i != 3:
                self.assertEqual(before[name]['pack'], after[name]['pack'])
                self.assertEqual(before[name]['packOffset'], after[name]['packOffset'])
        self.assertNotEqual(pack_a, after['a\\03.dat']['pack'])
        self.assertTrue(all(after['b\\%02d.dat' % i]['pack'] != pack_b for i in range(10)))
        current = {**first, **second, **changed}
        self.check_packed(after, current)
        # Pruned: b's old pack is named by no file any more; a's old one still is.
        self.assertNotIn(pack_b.split('/')[1], self.packs_on_mirror())
        self.assertIn(pack_a.split('/')[1], self.packs_on_mirror())

        # A pack that went missing from the mirror is not named again: its files are packed anew.
        os.remove(self.mirror_file('packs', pack_a.split('/')[1]))
        stdout, third = self.publish_packed('--pack-below', '--pack-size', '1000', '--incremental')
        self.check_packed(third, current)
        self.assertNotEqual(pack_a, third['a\\00.dat']['pack'])

    def test_a_game_folder_named_packs_is_refused_when_packing(self):
        make_tree(self.game, {'packs/x.pack': b'mine', 'a.bin': b'a'})
        run = publish(self.game, self.out, '--version', '2', '--pack-below', '--quiet')
        self.assertEqual(1, run.returncode)
        self.assertIn('"packs"', run.stderr)


def script(name, lines):
    return ''.join('%s: line %d of a game script\n' % (name, i) for i in range(lines)).encode()


def unzstd(data):
    return subprocess.run(['zstd', '-d', '-c', '-q'], input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          check=True).stdout


class CompressedPackTest(PackChecks, PublishCase):
    def publish_both(self, *extra, below='1M'):
        return self.publish_packed('--pack-below', below, '--zstd', '--zstd-level', '3', '--incremental', *extra)

    def check_compressed(self, assets, files, end_to_end=True):
        """Every packed file's frames start at its offset in a compressed pack named by that pack's SHA-256
        and decompress alone to the file, in the plain pack's order; in a twin just written they lie end
        to end. The plain pack is as before."""
        self.check_packed(assets, files)
        by_twin = {}
        for name, content in files.items():
            entry = assets[name.replace('/', '\\')]
            with self.subTest(name=name):
                twin = self.pack_bytes(entry['zstdPack'])
                self.assertEqual('packs/%s.pack.zst' % hashlib.sha256(twin).hexdigest(), entry['zstdPack'])
                frames = twin[entry['zstdPackOffset']:entry['zstdPackOffset'] + entry['zstdPackLen']]
                self.assertEqual(content, unzstd(frames))
                by_twin.setdefault(entry['zstdPack'], []).append((entry['packOffset'], entry['zstdPackOffset'],
                                                                  entry['zstdPackLen'], entry['pack']))
        for twin, placed in by_twin.items():
            placed.sort()
            self.assertEqual(1, len({p[3] for p in placed}))  # one plain pack's files, in its order
            ends = [0] + [o + n for _, o, n, _ in placed]
            if end_to_end:
                self.assertEqual([o for _, o, _, _ in placed], ends[:-1])
                self.assertEqual(len(self.pack_bytes(twin)), ends[-1])
            else:  # a kept twin may hold frames of files that changed since, between the live ones
                self.assertTrue(all(o >= end for (_, o, _, _), end in zip(placed, ends)))
                self.assertLessEqual(ends[-1], len(self.pack_bytes(twin)))
        return by_twin

    def test_packs_that_compress_get_a_twin_of_frames(self):
        files = {'lua/%02d.lua' % i: script('s%d' % i, 40 + 30 * i) for i in range(12)}
        files['lua/03.lua'] = script('big', 40000)  # larger than a copy's frame: a run of frames
        files['noise.bin'] = os.urandom(3000)  # saves nothing alone, yet rides in its pack
        make_tree(self.game, files)
        stdout, assets = self.publish_both('--pack-size', '2M', below='2M')
        twins = self.check_compressed(assets, files)
        self.assertEqual(1, len(twins))
        self.assertIn('packs: 1 written', stdout)
        self.assertIn('compressed packs: 1 written, 0 kept, 0 not worth it', stdout)
        self.assertNotIn('zstd', assets['noise.bin'])  # no copy of its own
        twin = self.pack_bytes(next(iter(twins)))
        self.assertLess(len(twin), 0.5 * sum(len(c) for c in files.values()))

    def test_a_pack_that_compresses_too_little_stays_plain(self):
        files = {'r/%d.bin' % i: os.urandom(2000) for i in range(5)}
        make_tree(self.game, files)
        stdout, assets = self.publish_both()
        self.check_packed(assets, files)
        for name in files:
            self.assertNotIn('zstdPack', assets[name.replace('/', '\\')])
        self.assertFalse([p for p in self.packs_on_mirror() if p.endswith('.zst')])
        self.assertIn('compressed packs: 0 written, 0 kept, 1 not worth it', stdout)

    def test_incremental_keeps_twins_with_their_packs(self):
        first = {'a/%02d.lua' % i: script('a%d' % i, 20) for i in range(10)}
        make_tree(self.game, first)
        _, before = self.publish_both('--pack-size', '100000')

        stdout, same = self.publish_both('--pack-size', '100000')
        self.assertIn('compressed packs: 0 written, 1 kept', stdout)
        self.assertEqual(before, same)

        # One file changes: its pack and twin stay for the nine others, it goes into new ones.
        changed = {'a/03.lua': script('changed', 25)}
        make_tree(self.game, changed, mtime=OLD_TIME + 100)
        stdout, after = self.publish_both('--pack-size', '100000', '--prune')
        self.assertIn('compressed packs: 1 written, 1 kept', stdout)
        for i in range(10):
            if i != 3:
                name = 'a\\%02d.lua' % i
                for k in ('zstdPack', 'zstdPackOffset', 'zstdPackLen'):
                    self.assertEqual(before[name][k], after[name][k])
        self.assertNotEqual(before['a\\03.lua']['zstdPack'], after['a\\03.lua']['zstdPack'])
        self.check_compressed(after, {**first, **changed}, end_to_end=False)

        # A twin gone from the mirror is written anew for the files of its kept pack.
        os.remove(self.mirror_file(*before['a\\00.lua']['zstdPack'].split('/')))
        stdout, third = self.publish_both('--pack-size', '100000')
        self.assertIn('compressed packs: 1 written, 1 kept', stdout)
        self.check_compressed(third, {**first, **changed}, end_to_end=False)

    def test_without_zstd_no_pack_is_compressed(self):
        files = {'a/%02d.lua' % i: script('a%d' % i, 20) for i in range(4)}
        make_tree(self.game, files)
        stdout, assets = self.publish_packed('--pack-below')
        self.check_packed(assets, files)
        self.assertFalse(any('zstdPack' in a for a in assets.values()))
        self.assertNotIn('compressed packs', stdout)


if __name__ == '__main__':
    unittest.main()
