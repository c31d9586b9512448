"""Shared pieces of the publishing tests: game folders from tables, the publisher, loopback servers."""
import http.client
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PUBLISHER = os.path.join(ROOT, 'tools', 'publish', 'korvane_publish.py')
SERVER = os.path.join(ROOT, 'tools', 'server', 'korvane_server.py')
MIRROR = os.path.join('qelo-pc-update', 'files', 'default')

sys.path.insert(0, os.path.join(ROOT, 'tools', 'publish'))

OLD_TIME = 1500000000  # far before any publish, so digests of untouched files may be reused


def make_tree(root, files, mtime=OLD_TIME):
    """files: relative name ('/' between folders, str or bytes) -> content bytes."""
    for name, content in files.items():
        parts = name.split(b'/' if isinstance(name, bytes) else '/')
        path = os.path.join(os.fsencode(root), *[os.fsencode(p) for p in parts])
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(content)
        if mtime is not None:
            os.utime(path, (mtime, mtime))
    return root


def publish(game, out, *extra, env=None):
    return subprocess.run([sys.executable, PUBLISHER, game, '--out', out, *extra], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=300, env=env)


def read_manifest(out, folder='default'):
    with open(os.path.join(out, 'qelo-pc-update', 'files', folder, 'gameFiles.txt'), 'rb') as f:
        return json.loads(f.read().decode('utf-8'))


class TempDir:
    def __init__(self):
        self._dir = tempfile.TemporaryDirectory(prefix='korvane-publish-')
        self.path = self._dir.name

    def sub(self, *parts):
        return os.path.join(self.path, *parts)

    def cleanup(self):
        self._dir.cleanup()


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_for_port(port, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            socket.create_connection(('127.0.0.1', port), timeout=0.5).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def stop_process(proc):
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Server:
    """korvane_server.py on a free loopback port; stops by itself after two minutes at most."""

    def __init__(self, mirrors, faults=(), workdir=None, extra=()):
        self.tmp = tempfile.TemporaryDirectory(prefix='korvane-server-')
        port_file = os.path.join(self.tmp.name, 'port')
        self.log_path = os.path.join(self.tmp.name, 'requests.log')
        args = [sys.executable, SERVER, '--port', '0', '--port-file', port_file, '--max-seconds', '120',
                '--log', self.log_path]
        args += [a for m in mirrors for a in ('--mirror', m)]
        args += [a for f in faults for a in ('--fault', f)]
        args += list(extra)
        self.proc = subprocess.Popen(args, stderr=subprocess.DEVNULL)
        end = time.monotonic() + 10
        while not os.path.exists(port_file) and time.monotonic() < end:
            time.sleep(0.05)
        if not os.path.exists(port_file):
            self.stop()
            raise RuntimeError('server did not start')
        with open(port_file) as f:
            self.port = int(f.read())

    def get(self, raw_path, headers=None, timeout=10, method='GET'):
        return fetch(self.port, raw_path, timeout, method, headers)

    def stop(self):
        stop_process(self.proc)
        self.tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def fetch(port, raw_path, timeout=10, method='GET', headers=None):
    """(status, headers, body) for a request line sent exactly as given."""
    conn = http.client.HTTPConnection('127.0.0.1', port, timeout=timeout)
    try:
        conn.putrequest(method, raw_path, skip_accept_encoding=True)
        for name, value in (headers or {}).items():
            conn.putheader(name, value)
        conn.endheaders()
        resp = conn.getresponse()
        return resp.status, dict(resp.getheaders()), resp.read()
    finally:
        conn.close()
