"""Compressed copies: written where they save a tenth, in frames of a fixed size, reused while their
file stays, removed when their file no longer gains, and names that would clash refused."""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

from support import MIRROR, OLD_TIME, make_tree, publish, read_manifest
import block_index  # noqa: E402 (found through support's path)
import compressed_copy  # noqa: E402
from test_publisher import PublishCase

FRAME = 1 << 20


def text_bytes(lines, word):
    return ''.join('%s line %d of a game script\n' % (word, i) for i in range(lines)).encode()


class CompressedCopyTest(PublishCase):
    def mirror_file(self, name):
        return super().mirror_file(*name.split('/'))

    def publish_copies(self, *extra):
        run = publish(self.game, self.out, '--version', '2', '--zstd', '--zstd-level', '3', '--incremental',
                      '--quiet', *extra)
        self.assertEqual(0, run.returncode, run.stderr)
        return run.stdout, read_manifest(self.out)['assets']

    def check_copy(self, assets, name, original, frames=FRAME):
        entry = assets[name.replace('/', '\\')]
        with open(self.mirror_file(name + '.zst'), 'rb') as f:
            copy = f.read()
        self.assertEqual(name.replace('/', '\\') + '.zst', entry['zstd'])
        self.assertEqual(len(copy), entry['zstdLen'])
        self.assertEqual(hashlib.sha256(copy).hexdigest(), entry['zstdSha256'])
        self.assertLessEqual(len(copy), 0.9 * len(original))
        self.assertEqual(original, subprocess.run(['zstd', '-d', '-c'], input=copy, stdout=subprocess.PIPE,
                                                  check=True).stdout)
        # One frame per FRAME bytes of the file, each knowing its size, so any one can be read alone.
        listing = subprocess.run(['zstd', '-lv', self.mirror_file(name + '.zst')], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True).stdout
        if frames:
            self.assertEqual(-(-len(original) // frames), int(re.search(r'Frames: (\d+)', listing).group(1)),
                             listing)
        self.assertIn('Decompressed Size: ', listing)
        return copy

    def test_copies_written_named_reused_and_dropped(self):
        script = text_bytes(70000, 'first')  # about 2.3 MiB: three frames
        noise = os.urandom(300000)
        make_tree(self.game, {'data/script.lua': script, 'data/noise.bin': noise, 'small.ini': b'[a]\nb=1\n' * 50,
                              'empty.bin': b''})
        stdout, first = self.publish_copies()
        self.assertIn('compressed copies: 2 written, 0 reused, 2 not worth it', stdout)
        copy = self.check_copy(first, 'data/script.lua', script)
        self.check_copy(first, 'small.ini', b'[a]\nb=1\n' * 50)
        for name in ('data/noise.bin', 'empty.bin'):
            self.assertNotIn('zstd', first[name.replace('/', '\\')])
            self.assertFalse(os.path.exists(self.mirror_file(name + '.zst')))

        # Unchanged: the copy stays unread; a changed file gets a new one.
        make_tree(self.game, {'small.ini': b'[a]\nb=2\n' * 50}, mtime=OLD_TIME + 1000)
        stdout, second = self.publish_copies()
        self.assertIn('compressed copies: 1 written, 1 reused, 2 not worth it', stdout)
        self.assertEqual(copy, self.check_copy(second, 'data/script.lua', script))
        self.check_copy(second, 'small.ini', b'[a]\nb=2\n' * 50)

        # A copy someone replaced on the mirror is written again, not named with the old digest.
        with open(self.mirror_file('data/script.lua.zst'), 'ab') as f:
            f.write(b'x')
        stdout, third = self.publish_copies()
        self.assertIn('compressed copies: 1 written, 1 reused', stdout)
        self.assertEqual(copy, self.check_copy(third, 'data/script.lua', script))

        # A file that no longer compresses loses its copy; a deleted file's copy goes with --prune.
        make_tree(self.game, {'data/script.lua': os.urandom(200000)}, mtime=OLD_TIME + 2000)
        stdout, fourth = self.publish_copies()
        self.assertNotIn('zstd', fourth['data\\script.lua'])
        self.assertFalse(os.path.exists(self.mirror_file('data/script.lua.zst')))
        os.remove(os.path.join(self.game, 'small.ini'))
        self.publish_copies('--prune')
        self.assertFalse(os.path.exists(self.mirror_file('small.ini.zst')))

        # Without the option the manifest is as before: no copy members.
        run = publish(self.game, self.out, '--version', '2', '--quiet')
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertNotIn('zstd', read_manifest(self.out)['assets']['data\\noise.bin'])

    def test_files_with_block_indexes_get_a_frame_per_group_and_their_table(self):
        script = text_bytes(70000, 'grouped')    # about 2.3 MiB: an index with groups
        small = text_bytes(3000, 'small')        # below the index threshold: frames as before
        make_tree(self.game, {'data/script.lua': script, 'small.lua': small})
        stdout, assets = self.publish_copies('--block-index')
        entry = assets['data\\script.lua']
        copy = self.check_copy(assets, 'data/script.lua', script, frames=None)
        with open(self.mirror_file('data/script.lua.blockindex'), 'rb') as f:
            index = f.read(28)
        block, groups = struct.unpack_from('<I', index, 8)[0], struct.unpack_from('<I', index, 24)[0]
        group = block * groups
        self.assertEqual(2, struct.unpack_from('<H', index, 4)[0])
        # Groups as large as a copy cut at them needs, larger than the index tool's own choice for the file.
        self.assertEqual(compressed_copy.LEAST_GROUP_BYTES, group)
        alone, apart = block_index.BlockIndexer(), tempfile.TemporaryDirectory()
        try:
            shutil.copy(self.mirror_file('data/script.lua'), apart.name)
            alone.members('x', os.path.join(apart.name, 'script.lua'), False, None)
            self.assertLess(block_index.group_bytes(os.path.join(apart.name, 'script.lua.blockindex')), group)
        finally:
            alone.close()
            apart.cleanup()

        # The table: a skippable frame first, naming the groups' size, the file's size and each frame.
        magic, content = struct.unpack_from('<II', copy)
        self.assertEqual(0x184D2A50, magic)
        self.assertEqual(entry['zstdTableLen'], 8 + content)
        tag, version, frame_bytes, file_size, count = struct.unpack_from('<4sHIQI', copy, 8)
        self.assertEqual((b'KVZF', 1, group, len(script)), (tag, version, frame_bytes, file_size))
        self.assertEqual(-(-len(script) // group), count)
        lengths = struct.unpack_from('<%dI' % count, copy, 8 + 22)
        self.assertEqual(entry['zstdTableLen'], 8 + 22 + 4 * count)
        self.assertEqual(len(copy), entry['zstdTableLen'] + sum(lengths))

        # Each length leads to the start of a frame that decompresses, alone, to exactly its group.
        at = entry['zstdTableLen']
        for g, length in enumerate(lengths):
            alone = subprocess.run(['zstd', '-d', '-c'], input=copy[at:at + length], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
            self.assertEqual(0, alone.returncode, (g, alone.stderr))
            self.assertEqual(script[g * group:(g + 1) * group], alone.stdout, g)
            at += length

        # The updater's own code reads the table (the native index tool plans as an updater does): an old
        # copy with half its lines other gets its lacking groups as frames, fewer bytes than as blocks.
        older = script[:len(script) // 2] + text_bytes(70000, 'earlier')[len(script) // 2:]
        with tempfile.NamedTemporaryFile(delete=False) as f:
            f.write(older)
        tool = block_index.BlockIndexer()
        try:
            plan = subprocess.run([tool.tool, 'plan', f.name, self.mirror_file('data/script.lua.blockindex'),
                                   self.mirror_file('data/script.lua.zst'), str(entry['zstdTableLen'])],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        finally:
            tool.close()
            os.remove(f.name)
        self.assertEqual(0, plan.returncode, plan.stderr)
        figures = plan.stdout.split()
        figure = dict(zip(figures[::2], figures[1::2]))
        self.assertGreaterEqual(int(figure['frame_ranges']), 1, plan.stdout)
        self.assertLess(int(figure['wire']), int(figure['missing']) // 2, plan.stdout)

        # A file without an index keeps its frames of FRAME bytes and no table.
        small_entry = assets['small.lua']
        self.assertNotIn('zstdTableLen', small_entry)
        self.assertNotEqual(0x184D2A50, struct.unpack_from('<I', self.check_copy(assets, 'small.lua', small))[0])

        # Unchanged, the copy and its table are reused; without indexes it is written again without one.
        stdout, again = self.publish_copies('--block-index')
        self.assertIn('compressed copies: 0 written, 2 reused', stdout)
        self.assertEqual(entry, again['data\\script.lua'])
        stdout, plain = self.publish_copies()
        self.assertIn('compressed copies: 1 written, 1 reused', stdout)
        self.assertNotIn('zstdTableLen', plain['data\\script.lua'])
        self.check_copy(plain, 'data/script.lua', script)

    def test_clashing_names_and_bad_levels_publish_nothing(self):
        make_tree(self.game, {'a.pak': b'a' * 5000, 'a.pak.zst': b'mine'})
        run = publish(self.game, self.out, '--version', '2', '--zstd', '--quiet')
        self.assertEqual(1, run.returncode)
        self.assertIn('named like the compressed copy', run.stderr)
        os.remove(os.path.join(self.game, 'a.pak.zst'))
        for level in ('0', '20'):
            run = publish(self.game, self.out, '--version', '2', '--zstd', '--zstd-level', level, '--quiet')
            self.assertEqual(1, run.returncode)
            self.assertIn('zstd level', run.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, MIRROR, 'gameFiles.txt')))


if __name__ == '__main__':
    unittest.main()
