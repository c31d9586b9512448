"""The publisher's staged rollouts: the rollout line in the mirror list, signed with it, and the
rollouts an updater could not follow refused before anything is written."""
import os
import shutil
import subprocess
import unittest

from support import TempDir, make_tree, publish

CDN = 'https://cdn%d.example/qelo-pc-update/files/%s/'


class RolloutPublishTest(unittest.TestCase):
    def setUp(self):
        self.tmp = TempDir()
        self.addCleanup(self.tmp.cleanup)
        self.game, self.out = self.tmp.sub('game'), self.tmp.sub('out')
        make_tree(self.game, {'a.txt': b'a', 'VERSION': b'1.0.0\n'})
        self.list_path = os.path.join(self.out, 'qelo-pc-update', 'version', '1.0.0', 'updates.txt')

    def publish_release(self, folder, *extra):
        return publish(self.game, self.out, '--version', '1.0.0', '--mirror-folder', folder,
                       '--mirror', CDN % (1, folder), '--mirror', CDN % (2, folder), *extra)

    def mirror_list(self):
        with open(self.list_path, 'rb') as f:
            return f.read().decode()

    def test_share_and_fallback_go_into_the_mirror_list_and_100_ends_the_rollout(self):
        self.assertEqual(0, self.publish_release('1.0.0').returncode)
        for share, line in [('10', 'rollout share:10 release:1.0.1 fallback:1.0.0\n'),
                            ('50', 'rollout share:50 release:1.0.1 fallback:1.0.0\n'), ('100', '')]:
            with self.subTest(share=share):
                run = self.publish_release('1.0.1', '--rollout', share, '--fallback', '1.0.0')
                self.assertEqual(0, run.returncode, run.stderr)
                self.assertEqual(CDN % (1, '1.0.1') + '\n' + CDN % (2, '1.0.1') + '\n' + line, self.mirror_list())
        self.assertIn('ends the rollout', run.stderr)

    def test_a_smaller_share_warns_that_it_only_halts(self):
        self.assertEqual(0, self.publish_release('1.0.0').returncode)
        self.assertEqual(0, self.publish_release('1.0.1', '--rollout', '50', '--fallback', '1.0.0').returncode)
        run = self.publish_release('1.0.1', '--rollout', '0', '--fallback', '1.0.0')
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn('players who have the release keep it', run.stderr)

    def test_rollouts_an_updater_cannot_follow_are_refused_before_anything_is_written(self):
        cases = [
            (('--rollout', '10'), 'needs --fallback'),
            (('--rollout', '101', '--fallback', '1.0.0'), 'from 0 to 100'),
            (('--rollout', '-5', '--fallback', '1.0.0'), 'from 0 to 100'),
            (('--rollout', '10', '--fallback', '1.0.1'), 'is the release being rolled out'),
            (('--rollout', '10', '--fallback', '../x'), 'fallback folder'),
            (('--fallback', '1.0.0'), 'names the release players outside'),
        ]
        for extra, message in cases:
            with self.subTest(extra=extra):
                run = self.publish_release('1.0.1', *extra)
                self.assertEqual(1, run.returncode, run.stderr)
                self.assertIn(message, run.stderr)
                self.assertFalse(os.path.exists(self.out))
        run = publish(self.game, self.out, '--version', '1.0.0', '--mirror-folder', '1.0.1',
                      '--rollout', '10', '--fallback', '1.0.0')
        self.assertIn('needs --mirror', run.stderr)
        run = publish(self.game, self.out, '--version', '1.0.0', '--mirror-folder', '1.0.1', '--mirror',
                      CDN % (1, 'other'), '--rollout', '10', '--fallback', '1.0.0')
        self.assertIn('must end in /1.0.1/', run.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_a_missing_fallback_release_is_noted(self):
        run = self.publish_release('1.0.1', '--rollout', '10', '--fallback', '1.0.0')
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn('no release in files/1.0.0/', run.stderr)

    @unittest.skipUnless(shutil.which('minisign'), 'needs minisign (tools/setup.sh installs it)')
    def test_the_signature_covers_the_rollout_line(self):
        pub, key = self.tmp.sub('release.pub'), self.tmp.sub('release.key')
        subprocess.run(['minisign', '-G', '-W', '-p', pub, '-s', key], check=True, timeout=60,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        run = self.publish_release('1.0.1', '--rollout', '10', '--fallback', '1.0.0', '--release-key', key)
        self.assertEqual(0, run.returncode, run.stderr)
        verify = ['minisign', '-V', '-p', pub, '-m', self.list_path]
        self.assertEqual(0, subprocess.run(verify, stdout=subprocess.DEVNULL, timeout=60).returncode)
        with open(self.list_path, 'r+b') as f:
            edited = f.read().replace(b'share:10', b'share:90')
            f.seek(0)
            f.write(edited)
        self.assertNotEqual(0, subprocess.run(verify, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                              timeout=60).returncode)


if __name__ == '__main__':
    unittest.main()
