"""The sample nginx config serves a published release as the updater fetches it, like our own server."""
import os
import re
import shutil
import subprocess
import time
import unittest
import urllib.parse

from support import (MIRROR, Server, TempDir, fetch, free_port, make_tree, publish, read_manifest, stop_process,
                     wait_for_port)

SAMPLE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                      'tools', 'nginx', 'korvane-mirror.conf')
GAME = {
    'Game.exe': b'MZ' + bytes(range(256)) * 300,
    'VERSION': b'3.1.4',
    'data/maps/level 1.pak': b'map with a blank in its name',
    '数据/存档#1.dat': '存档'.encode('utf-8'),
    'empty.bin': b'',
    'scripts/a.lua': b'-- a' * 300,
    'scripts/b.lua': b'-- b' * 200,
    '.config/settings.ini': b'[video]\n',   # published on request (--include-hidden), so it must be served
}


def remote_name(path):
    """How the updater asks for a manifest path: slashes, and every other unsafe byte percent-encoded."""
    return urllib.parse.quote(path.replace('\\', '/').encode('utf-8'), safe='/')


def nginx_config(tmp, sample_text, port, root):
    server, n1 = re.subn(r'^(\s*)listen 80;$', r'\1listen 127.0.0.1:%d;' % port, sample_text, flags=re.M)
    server, n2 = re.subn(r'^(\s*)root /srv/korvane;$', lambda m: '%sroot %s;' % (m.group(1), root), server, flags=re.M)
    if (n1, n2) != (1, 1):
        raise AssertionError('the sample no longer has one "listen 80;" and one "root /srv/korvane;" line')
    with open(os.path.join(tmp, 'korvane.conf'), 'w') as f:
        f.write(server)
    built = subprocess.run(['nginx', '-V'], stderr=subprocess.PIPE, text=True, timeout=30).stderr
    temp_paths = ''.join('    %s_temp_path %s;\n' % (kind, os.path.join(tmp, kind))
                         for kind in ('client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi')
                         if '--http-%s-temp-path' % kind.replace('_', '-') in built)
    user = 'user root root;\n' if os.geteuid() == 0 else ''  # workers must read the test's private folder
    return ('%sworker_processes 1;\ndaemon off;\npid %s;\nerror_log %s;\nevents { worker_connections 64; }\n'
            'http {\n    access_log %s;\n%s    include %s;\n}\n'
            % (user, os.path.join(tmp, 'nginx.pid'), os.path.join(tmp, 'error.log'),
               os.path.join(tmp, 'access.log'), temp_paths, os.path.join(tmp, 'korvane.conf')))


@unittest.skipUnless(shutil.which('nginx'), 'needs nginx (tools/setup.sh installs nginx-light)')
class NginxSampleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = TempDir()
        cls.out = cls.tmp.sub('out')
        make_tree(cls.tmp.sub('game'), GAME)
        run = publish(cls.tmp.sub('game'), cls.out, '--version', '3.1.4', '--quiet', '--include-hidden', '--pack-below',
                      '--mirror', 'http://127.0.0.1/qelo-pc-update/files/default/')
        assert run.returncode == 0, run.stderr
        make_tree(os.path.join(cls.out, MIRROR), {'.Game.exe.publishing': b'half'})
        prefix = cls.tmp.sub('nginx')
        os.makedirs(prefix)
        cls.port = free_port()
        conf = os.path.join(prefix, 'nginx.conf')
        with open(SAMPLE) as f:
            text = nginx_config(prefix, f.read(), cls.port, cls.out)
        with open(conf, 'w') as f:
            f.write(text)
        cls.nginx = subprocess.Popen(['nginx', '-p', prefix, '-c', conf, '-e', os.path.join(prefix, 'error.log')],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for_port(cls.port):
            cls.tearDownClass()
            raise RuntimeError('nginx did not start')
        cls.ours = Server(['/=' + cls.out])

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, 'ours', None):
            cls.ours.stop()
        stop_process(cls.nginx)
        cls.tmp.cleanup()

    def get(self, path, headers=None):
        return fetch(self.port, path, headers=headers)

    def test_every_published_file_arrives_as_the_manifest_says(self):
        assets = read_manifest(self.out)['assets']
        self.assertEqual(len(GAME), len(assets))
        for path, asset in assets.items():
            url = '/%s/%s?%d' % (MIRROR, remote_name(path), time.time())
            with self.subTest(path=path):
                status, _, body = self.get(url)
                self.assertEqual(200, status)
                self.assertEqual(GAME[path.replace('\\', '/')], body)
                self.assertEqual(asset['len'], len(body))
                self.assertEqual((200, body), self.ours.get(url)[::2])

    def test_mirror_list_and_manifest_are_never_cached(self):
        for path, body in (('/qelo-pc-update/version/3.1.4/updates.txt?1',
                            b'http://127.0.0.1/qelo-pc-update/files/default/\n'),
                           ('/%s/gameFiles.txt?time=202612130000?1765584000' % MIRROR, None)):
            with self.subTest(path=path):
                status, headers, got = self.get(path)
                self.assertEqual(200, status)
                self.assertEqual('no-cache', headers.get('Cache-Control'))
                if body is not None:
                    self.assertEqual(body, got)
        status, headers, _ = self.get('/%s/Game.exe' % MIRROR)
        self.assertEqual('application/octet-stream', headers.get('Content-Type'))

    def test_packs_are_served_by_range_and_kept_by_caches(self):
        assets = read_manifest(self.out)['assets']
        a, b = assets['scripts\\a.lua'], assets['scripts\\b.lua']
        self.assertEqual(a['pack'], b['pack'])
        url = '/%s/%s' % (MIRROR, a['pack'])
        with open(os.path.join(self.out, MIRROR, *a['pack'].split('/')), 'rb') as f:
            pack = f.read()
        for asset, name in ((a, 'scripts/a.lua'), (b, 'scripts/b.lua')):
            first, last = asset['packOffset'], asset['packOffset'] + asset['len'] - 1
            with self.subTest(name=name):
                status, headers, body = self.get(url, {'Range': 'bytes=%d-%d' % (first, last)})
                self.assertEqual(206, status)
                self.assertEqual('bytes %d-%d/%d' % (first, last, len(pack)), headers.get('Content-Range'))
                self.assertEqual(GAME[name], body)
                self.assertIn('immutable', headers.get('Cache-Control', ''))
                self.assertEqual((206, body), self.ours.get(url, {'Range': 'bytes=%d-%d' % (first, last)})[::2])
        # nginx answers several ranges that add up to more than the file with the whole file: one range
        # a request, as the updater asks, never meets that rule.
        status, _, body = self.get(url, {'Range': 'bytes=0-%d,1-%d' % (len(pack) - 1, len(pack) - 1)})
        self.assertEqual(200, status)
        self.assertEqual(pack, body)

    def test_nothing_else_is_served(self):
        for path in ('/%s/' % MIRROR, '/%s/.Game.exe.publishing' % MIRROR, '/qelo-pc-update/', '/',
                     '/game/Game.exe', '/qelo-pc-update/../game/Game.exe', '/%s/missing.bin?1' % MIRROR):
            with self.subTest(path=path):
                self.assertIn(self.get(path)[0], (400, 404))


if __name__ == '__main__':
    unittest.main()
