#!/usr/bin/env python3
"""Update server: serves mirror folders over HTTP with switchable faults.

Used by the tests (loopback, free port) and by game teams to rehearse failures.

    korvane_server.py --mirror /=DIR [--mirror /prefix=DIR2] [--host 127.0.0.1] [--port 0]
                      [--port-file F] [--fault /path=KIND[:ARG][@TIMES]] [--max-seconds N] [--log F]
                      [--connect-delay MS] [--response-delay MS] [--bandwidth BYTES_PER_S]
                      [--https --cert-out F [--cert-name HOST] [--cert-expired] [--cert-revoked URL --crl-out F]]

A player's line on loopback: --connect-delay adds MS to every new connection, --response-delay MS to
every answer, --bandwidth caps all bodies together (e.g. 12500000 for 100 Mbit/s). --https serves TLS
with a certificate made at start (openssl) and issued by a root made with it, which is written as PEM to
--cert-out for the client to trust. The certificate names 127.0.0.1 and localhost, or only HOST with
--cert-name; --cert-expired makes one that was valid only in January 2020; --cert-revoked URL one that names
URL for its issuer's revocation list, written to --crl-out (DER) and listing it as revoked.
Files are served with an ETag and Last-Modified and answer single range requests (206), honouring
If-Range: a validator that no longer matches gets the whole file (200).

Faults, per path (exact path without the query, or a prefix ending in '*'); with @TIMES a fault
answers only that many requests and then the file is served again (a retry that succeeds):
    404, 500       status with an HTML body
    stall[:S]      headers, then nothing for S seconds (default 30) or until the path is released
    close[:N]      N bytes of the body (default half), then the connection is dropped
    drip[:BPS]     the body at BPS bytes per second (default 64)
    slow[:BPS]     same as drip, for large files in demos (default 262144)
    redirect[:N]   a chain of N redirects (default 3) that ends at the file
    loop           a redirect to itself, forever
    badlength      a Content-Length larger than the body, then close
    nolength       no Content-Length; the body ends when the connection closes
    corrupt[:N]    every Nth byte of the body flipped (default 97), length unchanged
    scheme         a redirect to a file: URL
    plainhttp:PORT a redirect to the same path over plain http on 127.0.0.1:PORT
    endless[:LEN]  filler bytes that never end; with LEN, announced as LEN bytes (else no length)
    long[:N]       the file announced with its own length, then N more bytes (default 1 MiB)
    norange        the whole file with 200, whatever range was asked
    shifted[:N]    a range request answered N bytes (default 1; negative: earlier) later than asked, Content-Range
                   saying so
    total[:N]      a range request answered with a Content-Range whose total is N bytes (default 1) more
    hold[:N]       headers and N bytes of the body (default 0; of the range asked, if any), then one byte
                   every half second (never the last) until the path is released; the rest follows at
                   once. A test holds a transfer at a known point instead of racing a slowed one

Faults can also be set at run time:
    GET /__fault?path=/x&kind=stall&arg=5[&times=N]   set    GET /__fault?path=/x   clear
    GET /__reset        clear all faults
    GET /__log          one line per request as it arrived: "HH:MM:SS METHOD /path?query"
    GET /__log?format=json   finished requests with status, body bytes sent, fault, the connection
                             they came on (numbered from 1) and the Range asked
    GET /__held?path=/x      how many requests for /x are being held or stalled now
    GET /__release?path=/x   lets every held request for /x finish, ends its stalls, clears its fault
and for a single request by a path prefix: /__f/KIND[:ARG]/rest/of/path.
"""
import argparse
import contextlib
import email.utils
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CHUNK = 1 << 20
FILLER = b'x' * 65536
ENDLESS_LIMIT = 64 << 30  # "endless" still ends somewhere, should a client never stop reading


class Throttle:
    """One byte budget per second for all connections together."""

    def __init__(self, rate):
        self.rate = rate
        self.lock = threading.Lock()
        self.next_free = time.monotonic()

    def take(self, count):
        with self.lock:
            now = time.monotonic()
            start = max(now, self.next_free)
            self.next_free = start + count / self.rate
        if start > now:
            time.sleep(start - now)


class State:
    def __init__(self, mirrors, faults, log_file):
        self.mirrors = sorted(mirrors, key=lambda m: -len(m[0]))  # longest prefix first
        self.faults = {}  # path -> [kind, arg, requests left or None for all]
        for path, fault in faults.items():
            self.set_fault(path, *fault)
        self.lock = threading.Lock()
        self.requests = []
        self.records = []
        self.log_file = log_file
        self.released = threading.Condition(self.lock)
        self.release_count = {}  # path -> how often it was released
        self.held = {}  # path -> requests waiting now
        self.connections = 0
        self.answering = 0  # requests arrived and not yet recorded as finished
        self.quiet = threading.Condition(self.lock)

    def new_connection(self):
        with self.lock:
            self.connections += 1
            return self.connections

    def set_fault(self, path, kind, arg='', times=None):
        self.faults[path] = [kind, arg, times]

    def fault_for(self, path):
        with self.lock:
            entry = self.faults.get(path)
            if entry is None:
                for key, value in self.faults.items():
                    if key.endswith('*') and path.startswith(key[:-1]):
                        entry = value
                        break
            if entry is None or entry[2] == 0:
                return None
            if entry[2] is not None:
                entry[2] -= 1
            return entry[0], entry[1]

    def log(self, line):
        with self.lock:
            self.answering += 1
            self.requests.append(line)
            if len(self.requests) > 10000:
                del self.requests[:5000]

    def finished(self, record):
        with self.lock:
            self.answering -= 1
            self.quiet.notify_all()
            self.records.append(record)
            if len(self.records) > 10000:
                del self.records[:5000]
        if self.log_file:
            self.log_file.write('%(time)s %(method)s %(path)s %(status)s %(bytes)d conn=%(conn)d %(fault)s\n' % record)
            self.log_file.flush()

    def resolve(self, path):
        """Maps a URL path to a file below one of the mirror folders, or None."""
        path = path.replace('\\', '/')  # manifest paths use backslashes, and clients may send them so
        for prefix, folder in self.mirrors:
            p = prefix.rstrip('/')
            if path == p or path.startswith(p + '/'):
                rel = path[len(p):].lstrip('/')
                parts = [x for x in rel.split('/') if x not in ('', '.')]
                if any(x == '..' for x in parts):
                    return None
                full = os.path.join(folder, *parts)
                real_root = os.path.realpath(folder)
                real = os.path.realpath(full)
                if real != real_root and not real.startswith(real_root + os.sep):
                    return None
                return full
        return None


def parse_range(text, size):
    """(start, end) of a single byte range that lies in the file, 'unsatisfiable', or None to ignore it."""
    m = re.fullmatch(r'\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*', text or '')
    if not m or m.group(1) == m.group(2) == '':
        return None
    first, last = m.groups()
    if first == '':
        start, end = max(0, size - int(last)), size
        if int(last) == 0:
            return 'unsatisfiable'
    else:
        start = int(first)
        end = min(size, int(last) + 1) if last else size
        if last and int(last) < start:
            return None
    return (start, end) if start < size else 'unsatisfiable'


def file_validators(full):
    st = os.stat(full)
    return '"%x-%x"' % (st.st_size, st.st_mtime_ns), email.utils.formatdate(st.st_mtime, usegmt=True)


def parse_fault(text):
    kind, _, arg = text.partition(':')
    return kind, arg


def parse_fault_with_times(text):
    spec, at, times = text.partition('@')
    kind, arg = parse_fault(spec)
    return kind, arg, (int(times) if at else None)


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'KorvaneServer/1.0'

    def log_message(self, fmt, *args):  # requests go to our own log
        pass

    def setup(self):
        super().setup()
        # Small header and body writes must not wait for delayed acknowledgements.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.conn_id = self.state.new_connection()
        if self.server.connect_delay:
            time.sleep(self.server.connect_delay)
        if self.server.tls:
            self.connection.settimeout(30)
            try:
                self.connection.do_handshake()
            except (OSError, ssl.SSLError):
                pass  # the first read fails and ends the connection

    @property
    def state(self):
        return self.server.state

    def do_HEAD(self):
        self.handle_logged(head=True)

    def do_GET(self):
        self.handle_logged(head=False)

    def send_response(self, code, message=None):
        self.status = code
        super().send_response(code, message)

    def write_body(self, data):
        throttle = self.server.throttle
        for at in range(0, len(data), 16384) if throttle else (0,):
            piece = data[at:at + 16384] if throttle else data
            if throttle:
                throttle.take(len(piece))
            self.wfile.write(piece)
        self.sent += len(data)

    def send_file_part(self, f, start, count):
        self.wfile.flush()
        if self.server.throttle or self.server.tls:
            f.seek(start)
            while count > 0:
                data = f.read(min(CHUNK, count))
                if not data:
                    break
                self.write_body(data)
                count -= len(data)
            return
        self.sent += self.connection.sendfile(f, start, count)

    def send_filler(self, count):
        while count > 0 and not self.server.stopping:
            piece = FILLER[:min(count, len(FILLER))]
            self.write_body(piece)
            count -= len(piece)

    def handle_logged(self, head):
        self.status, self.sent, self.fault_name = None, 0, ''
        started = time.monotonic()
        stamp = time.strftime('%H:%M:%S')
        self.state.log('%s %s %s' % (stamp, self.command, self.path))
        try:
            if self.server.response_delay:
                time.sleep(self.server.response_delay)
            self.handle_get(head)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True  # the client went away: nothing more to say
        finally:
            self.state.finished({'time': stamp, 'method': self.command, 'path': self.path, 'status': self.status,
                                 'bytes': self.sent, 'fault': self.fault_name, 'conn': self.conn_id,
                                 'range': self.headers.get('Range', ''),
                                 'seconds': round(time.monotonic() - started, 3)})

    def handle_get(self, head):
        url = urllib.parse.urlsplit(self.path)
        # The request line arrives as Latin-1 text; raw UTF-8 bytes in a name must stay those bytes.
        path = urllib.parse.unquote_to_bytes(url.path.encode('latin-1', 'replace')).decode('utf-8', 'surrogateescape')
        if path == '/__fault':
            q = urllib.parse.parse_qs(url.query)
            target = q.get('path', [''])[0]
            with self.state.lock:
                if 'kind' in q:
                    times = q.get('times', [''])[0]
                    self.state.set_fault(target, q['kind'][0], q.get('arg', [''])[0], int(times) if times else None)
                else:
                    self.state.faults.pop(target, None)
            return self.send_text(200, 'ok\n')
        if path == '/__reset':
            with self.state.lock:
                self.state.faults.clear()
                for held in self.state.held:
                    self.state.release_count[held] = self.state.release_count.get(held, 0) + 1
                self.state.released.notify_all()
            return self.send_text(200, 'ok\n')
        if path in ('/__held', '/__release'):
            target = urllib.parse.parse_qs(url.query).get('path', [''])[0]
            with self.state.lock:
                if path == '/__release':
                    self.state.faults.pop(target, None)
                    self.state.release_count[target] = self.state.release_count.get(target, 0) + 1
                    self.state.released.notify_all()
                text = '%d\n' % self.state.held.get(target, 0)
            return self.send_text(200, text)
        if path == '/__log':
            with self.state.lock:
                if urllib.parse.parse_qs(url.query).get('format') == ['json']:
                    # A client may read an answer's last byte before the server has recorded it: what is
                    # still being answered (other than this request and held ones) is waited for, briefly.
                    self.state.quiet.wait_for(lambda: self.state.answering - 1 - sum(self.state.held.values()) <= 0, 2)
                    text = json.dumps(self.state.records, indent=0) + '\n'
                else:
                    text = '\n'.join(self.state.requests) + '\n'
            return self.send_text(200, text)

        fault = None
        if path.startswith('/__f/'):
            rest = path[len('/__f/'):]
            spec, _, remainder = rest.partition('/')
            fault = parse_fault(spec)
            path = '/' + remainder
        else:
            fault = self.state.fault_for(path)
        kind, arg = fault if fault else ('', '')
        self.fault_name = ('%s:%s' % (kind, arg)) if arg else kind

        if kind in ('404', '500'):
            body = ('<html><body><h1>%s</h1>%s</body></html>\n' % (kind, path)).encode()
            return self.send_bytes(int(kind), body, head)
        if kind == 'loop':
            return self.redirect(self.path)
        if kind == 'scheme':
            return self.redirect('file:///etc/hostname')
        if kind == 'plainhttp':
            return self.redirect('http://127.0.0.1:%d%s' % (int(arg), path))
        if kind == 'redirect':
            left = int(arg or '3')
            # The last hop names no fault, so a per-path redirect fault does not start again.
            target = ('/__f/redirect:%d%s' % (left - 1, path)) if left > 1 else '/__f/none' + path
            if url.query:
                target += '?' + url.query
            return self.redirect(target)

        if kind == 'endless':
            self.send_response(200)
            if arg:
                self.send_header('Content-Length', arg)
            self.send_header('Connection', 'close')
            self.close_connection = True
            self.end_headers()
            if not head:
                self.send_filler(int(arg) if arg else ENDLESS_LIMIT)
            return

        full = self.state.resolve(path)
        if full is None or not os.path.isfile(full):
            return self.send_bytes(404, b'<html><body>Not found</body></html>\n', head)
        size = os.path.getsize(full)
        etag, modified = file_validators(full)
        start, end = 0, size
        wanted = None if kind in ('norange', 'nolength') else parse_range(self.headers.get('Range'), size)
        if_range = self.headers.get('If-Range')
        if wanted is not None and if_range is not None and if_range.strip() not in (etag, modified):
            wanted = None  # the file changed since the client's first answer: all of it, anew
        if wanted == 'unsatisfiable':
            self.send_response(416)
            self.send_header('Content-Range', 'bytes */%d' % size)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if wanted:
            start, end = wanted
            if kind == 'shifted':  # a confused cache or proxy: another part of the file than asked
                shift = int(arg or '1')
                start = min(size - 1, max(0, start + shift))
                end = min(size, max(start + 1, end + shift))
        count = end - start
        total = size + (int(arg or '1') if kind == 'total' else 0)

        if kind == 'stall':
            return self.stall(path, 206 if wanted else 200, count, float(arg or '30'))

        if kind == 'hold':
            return self.hold(path, full, size, int(arg or '0'), head, wanted)

        self.send_response(206 if wanted else 200)
        self.send_header('ETag', etag)
        self.send_header('Last-Modified', modified)
        self.send_header('Accept-Ranges', 'bytes')
        if wanted:
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (start, end - 1, total))
        if kind != 'nolength':
            self.send_header('Content-Length', str(count + (1000 if kind == 'badlength' else 0)))
        if kind in ('nolength', 'badlength', 'close', 'long'):
            self.send_header('Connection', 'close')
            self.close_connection = True
        self.end_headers()
        if head:
            return
        with open(full, 'rb') as f:
            f.seek(start)
            if kind == 'close':
                self.write_body(f.read(min(count, int(arg) if arg else max(1, count // 2))))
                self.wfile.flush()
                self.drop()
            elif kind in ('drip', 'slow'):
                rate = max(1, int(arg or ('64' if kind == 'drip' else '262144')))
                piece = max(1, rate // 10)
                while count > 0 and not self.server.stopping:
                    data = f.read(min(piece, count))
                    if not data:
                        break
                    self.write_body(data)
                    self.wfile.flush()
                    count -= len(data)
                    time.sleep(0.1)
            elif kind == 'corrupt':
                every = max(1, int(arg or '97'))
                pos = 0
                while count > 0:
                    data = bytearray(f.read(min(CHUNK, count)))
                    if not data:
                        break
                    for i in range((every - pos % every) % every, len(data), every):
                        data[i] ^= 0xFF
                    pos += len(data)
                    count -= len(data)
                    self.write_body(data)
            else:
                self.send_file_part(f, start, count)
                if kind == 'long':
                    self.send_filler(int(arg) if arg else 1 << 20)
        if kind in ('badlength', 'long'):
            self.wfile.flush()
            self.drop()

    @contextlib.contextmanager
    def holding(self, path):
        """Counts the request as held (GET /__held) while inside. Yields released(wait): waits up to wait
        seconds for a GET /__release of the path and says whether it came (or the server is stopping)."""
        state = self.state
        with state.lock:
            generation = state.release_count.get(path, 0)
            state.held[path] = state.held.get(path, 0) + 1

        def released(wait):
            with state.lock:
                if state.release_count.get(path, 0) == generation and not self.server.stopping:
                    state.released.wait(wait)
                return state.release_count.get(path, 0) != generation or self.server.stopping
        try:
            yield released
        finally:
            with state.lock:
                state.held[path] -= 1

    def stall(self, path, status, length, seconds):
        with self.holding(path) as released:
            self.send_response(status)
            self.send_header('Content-Length', str(length))
            self.end_headers()
            self.wfile.flush()
            end = time.monotonic() + min(seconds, 600)
            while not released(min(0.2, max(0.0, end - time.monotonic()))) and time.monotonic() < end:
                pass
        self.close_connection = True

    def hold(self, path, full, size, first, head, wanted=None):
        start, end = wanted or (0, size)
        with self.holding(path) as released:
            self.send_response(206 if wanted else 200)
            if wanted:
                self.send_header('Content-Range', 'bytes %d-%d/%d' % (start, end - 1, size))
            self.send_header('Content-Length', str(end - start))
            self.end_headers()
            if head:
                return
            with open(full, 'rb') as f:
                f.seek(start)
                data = f.read(end - start)
            size = len(data)
            sent = min(max(first, 0), max(size - 1, 0))
            try:
                self.write_body(data[:sent])
                self.wfile.flush()
                end = time.monotonic() + 600
                while not released(0.5):
                    if time.monotonic() > end:
                        self.close_connection = True
                        return
                    if sent < size - 1:
                        # A byte now and then, so the client's quiet-time limit never ends the transfer.
                        self.write_body(data[sent:sent + 1])
                        self.wfile.flush()
                        sent += 1
                self.write_body(data[sent:])
                self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True

    def drop(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def redirect(self, location):
        self.send_response(302)
        self.send_header('Location', location)
        self.send_header('Content-Length', '0')
        self.end_headers()

    def send_text(self, status, text):
        self.send_bytes(status, text.encode('utf-8'), False)

    def send_bytes(self, status, body, head):
        self.send_response(status)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if not head:
            self.write_body(body)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    stopping = False
    connect_delay = 0.0
    response_delay = 0.0
    throttle = None
    tls = False


def make_certificate(folder, name=None, expired=False, revoked_at=None):
    """A certificate for 127.0.0.1 and localhost, or for name only, issued by a root made with it (as a
    mirror's is issued by an authority); expired: one whose time has passed; revoked_at: the URL it names
    for its issuer's revocation list, which lists it. Returns the paths of the server's certificate (with
    the root after it), its key, the root to trust and the revocation list (DER; None without revoked_at)."""
    def at(name):
        return os.path.join(folder, name)
    root, root_key, cert, key, csr = at('root.pem'), at('root-key.pem'), at('cert.pem'), at('key.pem'), at('req.csr')
    if name is None:
        subject, alt = '127.0.0.1', 'IP:127.0.0.1,DNS:localhost'
    else:
        subject, alt = name, ('IP:' if re.fullmatch(r'[0-9.]+|[0-9a-fA-F:]*:[0-9a-fA-F:.]*', name) else 'DNS:') + name
    quiet = dict(check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=folder)
    # The root signs with RSA (Wine 8 misreads some ECDSA signatures); the server's own key is an
    # elliptic-curve one, made at once, so several servers start without waiting on RSA keys.
    subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', root_key, '-out', root,
                    '-days', '2', '-subj', '/CN=Korvane test root'], **quiet)
    subprocess.run(['openssl', 'req', '-new', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
                    '-keyout', key, '-out', csr,
                    '-subj', '/CN=' + subject, '-addext', 'subjectAltName=' + alt], **quiet)
    # openssl's small CA: it signs with dates in the past and keeps the list of what it revoked.
    with open(at('ca.cnf'), 'w') as f:
        f.write('[ca]\ndefault_ca = d\n[d]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n'
                'default_md = sha256\npolicy = p\ncopy_extensions = copy\nunique_subject = no\n'
                '[p]\ncommonName = supplied\n[leaf]\nbasicConstraints = CA:FALSE\n')
        if revoked_at:
            f.write('crlDistributionPoints = URI:%s\n' % revoked_at)
    open(at('index.txt'), 'w').close()
    # A serial of its own: the system may keep what it learnt of a certificate's revocation under the
    # issuer's name and the serial, and the next run's root has the same name.
    with open(at('serial'), 'w') as f:
        f.write(os.urandom(8).hex().upper() + '\n')
    ca = ['openssl', 'ca', '-batch', '-config', 'ca.cnf', '-cert', root, '-keyfile', root_key]
    dates = ['-startdate', '20200101000000Z', '-enddate', '20200201000000Z'] if expired else ['-days', '2']
    subprocess.run(ca + ['-extensions', 'leaf', '-in', csr, '-out', cert, '-notext'] + dates, **quiet)
    crl = None
    if revoked_at:
        crl = at('revoked.crl')
        subprocess.run(ca + ['-revoke', cert], **quiet)
        subprocess.run(ca + ['-gencrl', '-crldays', '2', '-out', at('crl.pem')], **quiet)
        subprocess.run(['openssl', 'crl', '-in', at('crl.pem'), '-outform', 'DER', '-out', crl], **quiet)
    with open(cert, 'a') as chain, open(root) as issuer:
        chain.write(issuer.read())
    return cert, key, root, crl


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--mirror', action='append', default=[], metavar='PREFIX=DIR',
                    help='serve DIR under the URL prefix (repeatable); a bare DIR means /')
    ap.add_argument('--host', default='127.0.0.1')
    ap.add_argument('--port', type=int, default=0)
    ap.add_argument('--port-file', help='write the bound port here once listening')
    ap.add_argument('--fault', action='append', default=[], metavar='PATH=KIND[:ARG][@TIMES]')
    ap.add_argument('--max-seconds', type=float, default=0, help='stop by itself after this long (0: never)')
    ap.add_argument('--log', help='append one line per request to this file ("-" for standard output)')
    ap.add_argument('--connect-delay', type=float, default=0, metavar='MS', help='added to every new connection')
    ap.add_argument('--response-delay', type=float, default=0, metavar='MS', help='added to every answer')
    ap.add_argument('--bandwidth', type=int, default=0, metavar='BYTES_PER_S', help='cap of all bodies together')
    ap.add_argument('--https', action='store_true', help='serve TLS with a certificate made at start')
    ap.add_argument('--cert-out', help='with --https: write the certificate (PEM) here')
    ap.add_argument('--cert-name', metavar='HOST', help='with --https: the one host the certificate names')
    ap.add_argument('--cert-expired', action='store_true', help='with --https: a certificate whose time has passed')
    ap.add_argument('--cert-revoked', metavar='URL',
                    help='with --https: a certificate revoked in the list it names at URL (written to --crl-out)')
    ap.add_argument('--crl-out', help='with --cert-revoked: write the revocation list (DER) here')
    args = ap.parse_args(argv)

    mirrors = []
    for m in args.mirror or ['.']:
        prefix, sep, folder = m.partition('=')
        if not sep:
            prefix, folder = '/', m
        mirrors.append(('/' + prefix.strip('/'), os.path.abspath(folder)))
    faults = {}
    for f in args.fault:
        path, _, spec = f.partition('=')
        faults[path] = parse_fault_with_times(spec)
    log_file = None
    if args.log == '-':
        log_file = sys.stdout
    elif args.log:
        log_file = open(args.log, 'a', encoding='utf-8')

    httpd = Server((args.host, args.port), Handler)
    httpd.state = State(mirrors, faults, log_file)
    httpd.connect_delay = args.connect_delay / 1000.0
    httpd.response_delay = args.response_delay / 1000.0
    httpd.throttle = Throttle(args.bandwidth) if args.bandwidth > 0 else None
    scheme = 'http'
    if args.https:
        cert_dir = tempfile.mkdtemp(prefix='korvane-cert-')
        try:
            cert, key, root, crl = make_certificate(cert_dir, args.cert_name, args.cert_expired, args.cert_revoked)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            if crl and args.crl_out:
                shutil.copyfile(crl, args.crl_out)
            if args.cert_out:
                shutil.copyfile(root, args.cert_out)
        finally:
            shutil.rmtree(cert_dir, ignore_errors=True)
        # The handshake runs on the connection's own thread, not in the accepting loop.
        httpd.socket = context.wrap_socket(httpd.socket, server_side=True, do_handshake_on_connect=False)
        httpd.tls = True
        scheme = 'https'
    port = httpd.server_address[1]
    if args.port_file:
        tmp = args.port_file + '.tmp'
        with open(tmp, 'w') as pf:
            pf.write(str(port))
        os.replace(tmp, args.port_file)
    print('serving %s on %s://%s:%d/' % (', '.join('%s=%s' % m for m in mirrors), scheme, args.host, port),
          file=sys.stderr, flush=True)
    if args.max_seconds > 0:
        def stop_later():
            time.sleep(args.max_seconds)
            httpd.stopping = True
            httpd.shutdown()
        threading.Thread(target=stop_later, daemon=True).start()
    try:
        httpd.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    httpd.stopping = True
    httpd.server_close()


if __name__ == '__main__':
    main()
