#!/usr/bin/env python3
"""A CONNECT proxy on loopback for tests of transfers through a proxy.

    connect_proxy.py --port-file F [--max-seconds N]

Answers "CONNECT 127.0.0.1:PORT" (loopback targets only) with "200 Connection established" and relays
bytes both ways until either side closes; anything else gets 405. Ends by itself after --max-seconds.
"""
import argparse
import os
import socket
import sys
import threading
import time


def relay(a, b):
    try:
        while True:
            data = a.recv(65536)
            if not data:
                break
            b.sendall(data)
    except OSError:
        pass
    finally:
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def handle(client):
    client.settimeout(30)
    try:
        head = b''
        while b'\r\n\r\n' not in head and len(head) < 8192:
            chunk = client.recv(4096)
            if not chunk:
                return
            head += chunk
        line = head.split(b'\r\n', 1)[0].decode('latin-1').split()
        host, _, port = line[1].rpartition(':') if len(line) == 3 else ('', '', '')
        if len(line) != 3 or line[0] != 'CONNECT' or host not in ('127.0.0.1', 'localhost') or not port.isdigit():
            client.sendall(b'HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n')
            return
        upstream = socket.create_connection(('127.0.0.1', int(port)), timeout=10)
        upstream.settimeout(30)
        client.sendall(b'HTTP/1.1 200 Connection established\r\n\r\n')
        rest = head.split(b'\r\n\r\n', 1)[1]
        if rest:
            upstream.sendall(rest)
        t = threading.Thread(target=relay, args=(upstream, client), daemon=True)
        t.start()
        relay(client, upstream)
        t.join(30)
        upstream.close()
    except OSError:
        pass
    finally:
        client.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--port-file', required=True)
    ap.add_argument('--max-seconds', type=float, default=1800)
    args = ap.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('127.0.0.1', 0))
    listener.listen(16)
    tmp = args.port_file + '.tmp'
    with open(tmp, 'w') as f:
        f.write(str(listener.getsockname()[1]))
    os.replace(tmp, args.port_file)
    deadline = time.monotonic() + args.max_seconds
    listener.settimeout(1)
    while time.monotonic() < deadline:
        try:
            client, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=handle, args=(client,), daemon=True).start()
    listener.close()


if __name__ == '__main__':
    sys.exit(main())
