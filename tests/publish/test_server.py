"""The update server: several mirror folders, names, escapes, each fault kind, counted faults, request log."""
import http.client
import json
import socket
import ssl
import subprocess
import time
import unittest

from support import Server, TempDir, make_tree

BODY = bytes(range(256)) * 8  # 2048 bytes


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = TempDir()
        make_tree(cls.tmp.sub('a'), {'f.bin': BODY, '数据/存档.dat': b'save', 'sub/x.txt': b'x', 'held.bin': BODY})
        make_tree(cls.tmp.sub('b'), {'f.bin': b'other mirror'})
        make_tree(cls.tmp.path, {'secret.txt': b'secret'})
        cls.server = Server(['/=' + cls.tmp.sub('a'), '/b=' + cls.tmp.sub('b')],
                            faults=['/sub/x.txt=500@2', '/flaky/*=404'])

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.tmp.cleanup()

    def get(self, path, **kw):
        return self.server.get(path, **kw)

    def raw_request(self, request_line):
        with socket.create_connection(('127.0.0.1', self.server.port), timeout=10) as s:
            s.sendall(request_line + b'\r\nHost: x\r\nConnection: close\r\n\r\n')
            data = b''
            while chunk := s.recv(65536):
                data += chunk
        head, _, body = data.partition(b'\r\n\r\n')
        return int(head.split()[1]), body

    def test_mirrors_names_and_escapes(self):
        cases = [
            ('/f.bin?1700000000', 200, BODY),
            ('/b/f.bin?1', 200, b'other mirror'),
            ('/%E6%95%B0%E6%8D%AE/%E5%AD%98%E6%A1%A3.dat?2', 200, b'save'),
            ('/b\\f.bin?3', 200, b'other mirror'),   # backslash separators as the manifest has them
            ('/missing.bin', 404, None),
            ('/../secret.txt', 404, None),
            ('/%2e%2e/secret.txt', 404, None),
            ('/sub/..%2f..%2fsecret.txt', 404, None),
            ('/b/../f.bin', 404, None),
        ]
        for path, status, body in cases:
            with self.subTest(path=path):
                got_status, _, got_body = self.get(path)
                if status is not None:
                    self.assertEqual(status, got_status)
                if body is not None:
                    self.assertEqual(body, got_body)
        # Raw UTF-8 bytes in the request line name the same file as their percent-encoding.
        self.assertEqual((200, b'save'), self.raw_request('GET /数据/存档.dat?4 HTTP/1.1'.encode('utf-8')))

    def test_fault_kinds(self):
        def flipped(every):
            return bytes(b ^ 0xFF if i % every == 0 else b for i, b in enumerate(BODY))

        cases = [  # path, expected status, expected body (None: not checked), expected exception
            ('/__f/404/f.bin', 404, None, None),
            ('/__f/500/f.bin', 500, None, None),
            ('/__f/corrupt/f.bin', 200, flipped(97), None),
            ('/__f/corrupt:5/f.bin', 200, flipped(5), None),
            ('/__f/drip:20000/f.bin', 200, BODY, None),
            ('/__f/nolength/f.bin', 200, BODY, None),
            ('/__f/close:100/f.bin', 200, None, http.client.IncompleteRead),
            ('/__f/badlength/f.bin', 200, None, http.client.IncompleteRead),
            ('/__f/stall:5/f.bin', 200, None, socket.timeout),
        ]
        for path, status, body, error in cases:
            with self.subTest(path=path):
                conn = http.client.HTTPConnection('127.0.0.1', self.server.port, timeout=1)
                try:
                    conn.request('GET', path)
                    resp = conn.getresponse()
                    self.assertEqual(status, resp.status)
                    if error:
                        with self.assertRaises(error):
                            resp.read()
                    elif body is not None:
                        self.assertEqual(body, resp.read())
                finally:
                    conn.close()

        status, headers, _ = self.get('/__f/nolength/f.bin')
        self.assertNotIn('Content-Length', headers)
        status, headers, _ = self.get('/__f/loop/f.bin?7')
        self.assertEqual((302, '/__f/loop/f.bin?7'), (status, headers['Location']))
        status, headers, _ = self.get('/__f/scheme/f.bin')
        self.assertTrue(headers['Location'].startswith('file:'))

    def test_redirect_chain_ends_at_the_file(self):
        path, hops = '/__f/redirect:3/f.bin?5', 0
        while True:
            status, headers, body = self.get(path)
            if status != 302:
                break
            hops += 1
            path = headers['Location']
        self.assertEqual((3, 200, BODY), (hops, status, body))
        self.assertTrue(path.endswith('/f.bin?5'))

    def test_counted_and_run_time_faults(self):
        self.assertEqual([500, 500, 200], [self.get('/sub/x.txt?%d' % i)[0] for i in range(3)])
        self.assertEqual(404, self.get('/flaky/anything')[0])

        self.assertEqual(200, self.get('/__fault?path=/f.bin&kind=500&times=1')[0])
        self.assertEqual([500, 200], [self.get('/f.bin')[0] for _ in range(2)])
        self.get('/__fault?path=/b/f.bin&kind=404')
        self.assertEqual([404, 404], [self.get('/b/f.bin')[0] for _ in range(2)])
        self.get('/__fault?path=/b/f.bin')
        self.assertEqual(200, self.get('/b/f.bin')[0])
        self.get('/__fault?path=/b/f.bin&kind=404')
        self.get('/__reset')
        self.assertEqual(200, self.get('/b/f.bin')[0])

    def test_held_response_waits_for_release(self):
        for release in ('/__release?path=/held.bin', '/__reset'):
            with self.subTest(release=release):
                self.addCleanup(self.get, '/__reset')
                self.get('/__fault?path=/held.bin&kind=hold&arg=100')
                conn = http.client.HTTPConnection('127.0.0.1', self.server.port, timeout=20)
                try:
                    conn.request('GET', '/held.bin?1')
                    resp = conn.getresponse()
                    self.assertEqual(str(len(BODY)), resp.getheader('Content-Length'))
                    start = resp.read(100) + resp.read(1)  # the first part, then a keep-alive byte
                    self.assertEqual(b'1\n', self.get('/__held?path=/held.bin')[2])
                    answer = self.get(release)[2]
                    if release.startswith('/__release'):
                        self.assertEqual(b'1\n', answer)  # how many it let go
                    self.assertEqual(BODY, start + resp.read())
                finally:
                    conn.close()
                self.assertEqual(0, self._held('/held.bin', until=0))  # the handler ends just after the body
                self.assertEqual(BODY, self.get('/held.bin?2')[2])
        # A range asked of a held path is held as the range.
        self.addCleanup(self.get, '/__reset')
        self.get('/__fault?path=/held.bin&kind=hold&arg=2')
        conn = http.client.HTTPConnection('127.0.0.1', self.server.port, timeout=20)
        try:
            conn.request('GET', '/held.bin?3', headers={'Range': 'bytes=4-9'})
            resp = conn.getresponse()
            self.assertEqual(206, resp.status)
            self.assertEqual('bytes 4-9/%d' % len(BODY), resp.getheader('Content-Range'))
            start = resp.read(2)
            self.assertEqual(b'1\n', self.get('/__held?path=/held.bin')[2])
            self.get('/__release?path=/held.bin')
            self.assertEqual(BODY[4:10], start + resp.read())
        finally:
            conn.close()
        # A stall ends as soon as its path is released.
        self.get('/__fault?path=/b/f.bin&kind=stall&arg=600')
        conn = http.client.HTTPConnection('127.0.0.1', self.server.port, timeout=20)
        try:
            conn.request('GET', '/b/f.bin')
            resp = conn.getresponse()
            self.assertEqual(b'1\n', self.get('/__held?path=/b/f.bin')[2])
            self.get('/__release?path=/b/f.bin')
            with self.assertRaises(http.client.IncompleteRead):  # not the client's own time-out
                resp.read()
        finally:
            conn.close()
        self.assertEqual(b'other mirror', self.get('/b/f.bin')[2])

    def test_request_log(self):
        self.get('/f.bin?logged=1')
        self.get('/__f/corrupt:3/f.bin?logged=2')
        self.get('/missing?logged=3')
        _, _, text = self.get('/__log')
        lines = text.decode().splitlines()
        self.assertTrue(any(l.endswith(' GET /f.bin?logged=1') for l in lines), lines)
        # A request is recorded once its handler has finished, which may be just after its answer arrived.
        wanted = ('/f.bin?logged=1', '/__f/corrupt:3/f.bin?logged=2', '/missing?logged=3')
        for _ in range(200):
            records = {r['path']: r for r in json.loads(self.get('/__log?format=json')[2])}
            if all(path in records for path in wanted):
                break
            time.sleep(0.05)
        self.assertEqual((200, len(BODY), ''), self._summary(records['/f.bin?logged=1']))
        self.assertEqual((200, len(BODY), 'corrupt:3'), self._summary(records['/__f/corrupt:3/f.bin?logged=2']))
        self.assertEqual(404, records['/missing?logged=3']['status'])
        with open(self.server.log_path) as f:
            self.assertIn('GET /f.bin?logged=1 200 %d' % len(BODY), f.read())

    def test_ranges_and_validators(self):
        status, headers, body = self.get('/f.bin')
        etag, modified = headers['ETag'], headers['Last-Modified']
        cases = [  # Range, If-Range, expected status, expected body
            ('bytes=100-', None, 206, BODY[100:]),
            ('bytes=100-199', etag, 206, BODY[100:200]),
            ('bytes=-10', modified, 206, BODY[-10:]),
            ('bytes=100-', '"other"', 200, BODY),
            ('bytes=5000-', None, 416, b''),
            ('bytes=1-2,5-6', None, 200, BODY),
        ]
        for wanted, if_range, status, body in cases:
            with self.subTest(range=wanted, if_range=if_range):
                conn = http.client.HTTPConnection('127.0.0.1', self.server.port, timeout=10)
                try:
                    extra = {'Range': wanted, **({'If-Range': if_range} if if_range else {})}
                    conn.request('GET', '/f.bin', headers=extra)
                    resp = conn.getresponse()
                    self.assertEqual((status, body), (resp.status, resp.read()))
                    if status == 206:
                        start = len(BODY) - len(body)
                        self.assertEqual('bytes %d-%d/%d' % (start, start + len(body) - 1, len(BODY))
                                         if wanted != 'bytes=100-199' else 'bytes 100-199/2048',
                                         resp.getheader('Content-Range'))
                finally:
                    conn.close()

    def test_range_faults(self):
        cases = [  # fault, Range, expected status, Content-Range, body
            ('norange', 'bytes=100-', 200, None, BODY),
            ('shifted', 'bytes=100-', 206, 'bytes 101-2047/2048', BODY[101:]),
            ('shifted:100', 'bytes=100-199', 206, 'bytes 200-299/2048', BODY[200:300]),
            ('shifted:-50', 'bytes=100-199', 206, 'bytes 50-149/2048', BODY[50:150]),
            ('shifted:5000', 'bytes=100-', 206, 'bytes 2047-2047/2048', BODY[-1:]),
            ('total', 'bytes=100-', 206, 'bytes 100-2047/2049', BODY[100:]),
            ('total:5', 'bytes=100-199', 206, 'bytes 100-199/2053', BODY[100:200]),
            ('shifted:100', None, 200, None, BODY),  # only a range request is answered wrongly
            ('total:5', None, 200, None, BODY),
        ]
        for fault, wanted, status, content_range, body in cases:
            with self.subTest(fault=fault, range=wanted):
                conn = http.client.HTTPConnection('127.0.0.1', self.server.port, timeout=10)
                try:
                    conn.request('GET', '/__f/%s/f.bin' % fault, headers={'Range': wanted} if wanted else {})
                    resp = conn.getresponse()
                    self.assertEqual((status, content_range, body),
                                     (resp.status, resp.getheader('Content-Range'), resp.read()))
                    self.assertEqual(str(len(body)), resp.getheader('Content-Length'))
                finally:
                    conn.close()

    def test_endless_and_overlong_bodies(self):
        for path, announced in (('/__f/endless/f.bin', None), ('/__f/endless:1073741824/f.bin', '1073741824')):
            with self.subTest(path=path), socket.create_connection(('127.0.0.1', self.server.port), 10) as s:
                s.sendall(b'GET ' + path.encode() + b' HTTP/1.1\r\nHost: x\r\n\r\n')
                data = b''
                while len(data) < 4 << 20:
                    data += s.recv(1 << 20)
                head = data.partition(b'\r\n\r\n')[0].decode()
                length = [l.split(':')[1].strip() for l in head.split('\r\n') if l.lower().startswith('content-length')]
                self.assertEqual([announced] if announced else [], length)
        with socket.create_connection(('127.0.0.1', self.server.port), 10) as s:
            s.sendall(b'GET /__f/long:5000/f.bin HTTP/1.1\r\nHost: x\r\n\r\n')
            data = b''
            while chunk := s.recv(65536):
                data += chunk
            head, _, body = data.partition(b'\r\n\r\n')
            self.assertIn(b'Content-Length: %d' % len(BODY), head)
            self.assertEqual(BODY + b'x' * 5000, body)

    def test_kept_alive_requests_share_their_connection_in_the_log(self):
        conn = http.client.HTTPConnection('127.0.0.1', self.server.port, timeout=10)
        try:
            for i in range(3):
                conn.request('GET', '/f.bin?kept=%d' % i)
                self.assertEqual(BODY, conn.getresponse().read())
        finally:
            conn.close()
        self.get('/f.bin?kept=new')
        records = {r['path']: r for r in json.loads(self.get('/__log?format=json')[2])}
        conns = [records['/f.bin?kept=%s' % i]['conn'] for i in (0, 1, 2, 'new')]
        self.assertEqual(conns[0], conns[1])
        self.assertEqual(conns[0], conns[2])
        self.assertNotEqual(conns[0], conns[3])

    def _held(self, path, until):
        """The server's count of held requests for path, once it is `until` (or after ten seconds)."""
        for _ in range(200):
            count = int(self.get('/__held?path=' + path)[2])
            if count == until:
                break
            time.sleep(0.05)
        return count

    @staticmethod
    def _summary(record):
        return record['status'], record['bytes'], record['fault']


class LineRehearsalTest(unittest.TestCase):
    """HTTPS with a certificate made at start, behind added latency and a bandwidth cap."""

    def test_https_with_latency_and_cap(self):
        tmp = TempDir()
        try:
            make_tree(tmp.sub('a'), {'f.bin': BODY * 50})
            cert = tmp.sub('cert.pem')
            with Server(['/=' + tmp.sub('a')], extra=['--https', '--cert-out', cert, '--connect-delay', '20',
                                                      '--response-delay', '20', '--bandwidth', '1000000']) as server:
                context = ssl.create_default_context(cafile=cert)
                conn = http.client.HTTPSConnection('127.0.0.1', server.port, timeout=10, context=context)
                try:
                    for i in range(2):
                        conn.request('GET', '/f.bin?%d' % i, headers={'Range': 'bytes=10-'})
                        resp = conn.getresponse()
                        self.assertEqual((206, (BODY * 50)[10:]), (resp.status, resp.read()))
                finally:
                    conn.close()
                with self.assertRaises(ssl.SSLError):  # not trusted without the certificate made for this run
                    plain = http.client.HTTPSConnection('127.0.0.1', server.port, timeout=10,
                                                        context=ssl.create_default_context())
                    try:
                        plain.request('GET', '/f.bin')
                    finally:
                        plain.close()
        finally:
            tmp.cleanup()

    def test_certificates_that_trust_cannot_mend(self):
        """The root written out is what makes the certificate trusted; one made for another host, one whose
        time has passed or one its issuer's list revokes is refused all the same."""
        cases = [([], None), (['--cert-name', 'wrong-host.example'], 'address mismatch'),
                 (['--cert-expired'], 'certificate has expired'),
                 (['--cert-revoked', 'http://127.0.0.1:1/revoked.crl', '--crl-out', 'revoked.crl'], 'revoked')]
        for extra, refusal in cases:
            with self.subTest(extra=extra):
                tmp = TempDir()
                try:
                    make_tree(tmp.sub('a'), {'f.bin': BODY})
                    root = tmp.sub('root.pem')
                    extra = [tmp.sub(x) if x == 'revoked.crl' else x for x in extra]
                    with Server(['/=' + tmp.sub('a')], extra=['--https', '--cert-out', root, *extra]) as server:
                        context = ssl.create_default_context(cafile=root)
                        if '--crl-out' in extra:  # the list written out names the certificate
                            subprocess.run(['openssl', 'crl', '-inform', 'DER', '-in', tmp.sub('revoked.crl'),
                                            '-out', tmp.sub('revoked.pem')], check=True)
                            context.load_verify_locations(cafile=tmp.sub('revoked.pem'))
                            context.verify_flags |= ssl.VERIFY_CRL_CHECK_LEAF
                        conn = http.client.HTTPSConnection('127.0.0.1', server.port, timeout=10, context=context)
                        try:
                            if refusal is None:
                                conn.request('GET', '/f.bin')
                                self.assertEqual(BODY, conn.getresponse().read())
                            else:
                                with self.assertRaisesRegex(ssl.SSLCertVerificationError, refusal):
                                    conn.request('GET', '/f.bin')
                        finally:
                            conn.close()
                finally:
                    tmp.cleanup()


if __name__ == '__main__':
    unittest.main()
