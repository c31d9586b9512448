#!/usr/bin/env python3
"""Publishes a game folder as an update the Korvane updater reads.

Writes below OUT:
    qelo-pc-update/version/VERSION/updates.txt   the mirror list (one URL a line)
    qelo-pc-update/files/FOLDER/gameFiles.txt     the file manifest
    qelo-pc-update/files/FOLDER/...               the game files, and vostInstall.exe when given

Serve OUT as the update server's root (tools/server/korvane_server.py, or nginx with
tools/nginx/korvane-mirror.conf). Game files go to the mirror first, the manifest next and the
mirror list last, so a player who updates meanwhile never reads a manifest whose files are missing.

Exit status: 0 published, 1 bad arguments or a failure, 2 refused file names (nothing published).
"""
import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from installer import INSTALLER_NAME, InstallerError, publish_installer  # noqa: E402
from manifest import Previous, build_manifest  # noqa: E402
from scan import scan_game_folder  # noqa: E402
from transfer import ChangedWhileReading, Progress, copy_with_digest, human, write_atomically  # noqa: E402

SERVER_ROOT = 'qelo-pc-update'
MANIFEST_NAME = 'gameFiles.txt'
MIRROR_LIST_NAME = 'updates.txt'
MIN_INSTALL_FILES = 30              # fewer files on disk make the updater run the full installer
MAX_MIRROR_URL_BYTES = 259          # the updater keeps the chosen mirror in 260 bytes
MAX_VERSION_CHARS = 64              # the version folder URL must fit the updater's 260 bytes
PROGRESS_BYTES = 256 << 20
PROGRESS_FILES = 2000

_FOLDER_NAME = re.compile(r'^[0-9A-Za-z][0-9A-Za-z._-]*$')
_MIRROR_URL = re.compile(r'^https?://[!-~]+$', re.IGNORECASE)


class Refused(Exception):
    pass


def check_folder_name(kind, text, limit):
    if not _FOLDER_NAME.match(text) or len(text) > limit:
        raise Refused('%s %r: use 1 to %d letters, digits, ".", "_" or "-", starting with a letter or digit'
                      % (kind, text, limit))


def check_mirror_url(url):
    if not _MIRROR_URL.match(url) or '?' in url or '#' in url or not url.split('://', 1)[1].split('/')[0]:
        raise Refused('mirror %r: an http:// or https:// address with a host, no blanks, no query' % url)
    if len(url.encode()) > MAX_MIRROR_URL_BYTES:
        raise Refused('mirror %r: longer than the %d bytes the updater keeps' % (url, MAX_MIRROR_URL_BYTES))


def parse_args(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('game_dir', help='the game folder as it is installed on a player\'s machine')
    ap.add_argument('--version', required=True, help='the version text the players\' VERSION file holds')
    ap.add_argument('--out', required=True, help='the update server\'s root folder')
    ap.add_argument('--mirror', action='append', default=[], metavar='URL',
                    help='a mirror address for updates.txt, in order (repeatable); without any the '
                         'updater uses its built-in default mirror')
    ap.add_argument('--mirror-folder', default='default', metavar='NAME',
                    help='the folder below qelo-pc-update/files/ that gets the files (default: default)')
    ap.add_argument('--installer', metavar='EXE', help='the full installer, published as ' + INSTALLER_NAME)
    ap.add_argument('--sign-cert', metavar='PEM', help='sign the installer with this certificate ...')
    ap.add_argument('--sign-key', metavar='PEM', help='... and this private key (osslsigncode)')
    ap.add_argument('--installer-ca', metavar='PEM', help='check the installer\'s signature chain against this CA')
    ap.add_argument('--incremental', action='store_true',
                    help='reuse the digests of the last manifest for files whose size and time stamp '
                         'did not change and whose mirror copy is in place')
    ap.add_argument('--link', action='store_true', help='hard-link game files into the mirror instead of copying')
    ap.add_argument('--prune', action='store_true', help='delete mirror files the new manifest no longer lists')
    ap.add_argument('--skip-refused', action='store_true', help='publish the rest when some names are refused')
    ap.add_argument('--include-hidden', action='store_true', help='also publish names starting with "."')
    shown = ap.add_mutually_exclusive_group()
    shown.add_argument('--progress', action='store_true', help='always show progress')
    shown.add_argument('--quiet', action='store_true', help='no progress and no notes')
    args = ap.parse_args(argv)
    if bool(args.sign_cert) != bool(args.sign_key):
        ap.error('--sign-cert and --sign-key go together')
    if (args.sign_cert or args.installer_ca) and not args.installer:
        ap.error('signing options need --installer')
    return args


def note(args, text):
    if not args.quiet:
        print('note: ' + text, file=sys.stderr)


def publish(args):
    check_folder_name('version', args.version, MAX_VERSION_CHARS)
    check_folder_name('mirror folder', args.mirror_folder, MAX_VERSION_CHARS)
    for url in args.mirror:
        check_mirror_url(url)
    if not os.path.isdir(args.game_dir):
        raise Refused('no game folder at %s' % args.game_dir)
    game, out = os.path.realpath(args.game_dir), os.path.realpath(args.out)
    if os.path.commonpath([game, out]) in (game, out):
        raise Refused('the game folder and the output folder must not hold one another')

    published_at = int(time.time())  # before anything is read: later writes carry this second or a later one
    scan = scan_game_folder(args.game_dir, args.include_hidden)
    for shown, why in scan.skipped:
        note(args, 'skipped %s: %s' % (shown, why))
    for shown, reasons in scan.refused:
        print('refused: %s: %s' % (shown, '; '.join(reasons)), file=sys.stderr)
    if scan.refused and not args.skip_refused:
        print('%d file name(s) refused; nothing published' % len(scan.refused), file=sys.stderr)
        return 2

    root = os.path.join(args.out, SERVER_ROOT)
    mirror_dir = os.path.join(root, 'files', args.mirror_folder)
    _warn_about_release(args, scan, mirror_dir)

    if args.installer:  # first: a refused installer leaves the mirror untouched
        note(args, 'installer: ' + publish_installer(args.installer, mirror_dir, args.sign_cert, args.sign_key,
                                                     args.installer_ca))
    previous = Previous.load(os.path.join(mirror_dir, MANIFEST_NAME)) if args.incremental else Previous()
    progress = Progress(scan.total_bytes, len(scan.files), args.progress or (
        not args.quiet and (scan.total_bytes >= PROGRESS_BYTES or len(scan.files) >= PROGRESS_FILES)))
    entries, reused = [], 0
    for f in scan.files:
        target = os.path.join(mirror_dir, *f.path.split('\\'))
        md5 = previous.reusable_md5(f.path, f.size, f.mtime) if _in_place(target, f) else None
        if md5:
            reused += 1
            size, mtime = f.size, f.mtime
            progress.advance(f.size)
        else:
            md5, size, mtime = copy_with_digest(f.source, target, progress, args.link)
        entries.append((f.path, size, md5, mtime))
        progress.file_done()

    write_atomically(os.path.join(mirror_dir, MANIFEST_NAME), build_manifest(entries, args.version, published_at))
    pruned = _prune(mirror_dir, {e[0] for e in entries}) if args.prune else 0
    mirror_list = ''.join(url + '\n' for url in args.mirror).encode()
    write_atomically(os.path.join(root, 'version', args.version, MIRROR_LIST_NAME), mirror_list)

    print('published %d files (%s) to %s; %d digests reused, %d pruned; %d mirror(s) for version %s'
          % (len(entries), human(sum(e[1] for e in entries)), mirror_dir, reused, pruned, len(args.mirror),
             args.version))
    return 0


def _in_place(target, f):
    try:
        st = os.stat(target)
    except OSError:
        return False
    return st.st_size == f.size and int(st.st_mtime) == f.mtime


def _warn_about_release(args, scan, mirror_dir):
    if len(scan.files) < MIN_INSTALL_FILES:
        note(args, '%d files: installations with fewer than %d files always get the full installer'
             % (len(scan.files), MIN_INSTALL_FILES))
    if not args.installer and not os.path.exists(os.path.join(mirror_dir, INSTALLER_NAME)):
        note(args, 'no %s on the mirror: new players and updates over 50 MiB cannot install' % INSTALLER_NAME)
    if not args.mirror:
        note(args, 'no --mirror: the updater falls back to its built-in qelo-pc-update/files/default/')
    try:
        with open(os.path.join(args.game_dir, 'VERSION'), 'rb') as vf:
            local = vf.read().split(b'\0')[0].strip().decode('utf-8', 'replace')
        if local != args.version:
            note(args, 'the game folder\'s VERSION says %r, not %r' % (local, args.version))
    except OSError:
        pass


def _prune(mirror_dir, kept_paths):
    keep = {os.path.join(mirror_dir, *p.split('\\')) for p in kept_paths}
    keep |= {os.path.join(mirror_dir, n) for n in (MANIFEST_NAME, INSTALLER_NAME)}
    removed = 0
    for dirpath, dirnames, filenames in os.walk(mirror_dir, topdown=False):
        for name in filenames:
            full = os.path.join(dirpath, name)
            if full not in keep:
                os.remove(full)
                removed += 1
        if dirpath != mirror_dir and not os.listdir(dirpath):
            os.rmdir(dirpath)
    return removed


def main(argv=None):
    args = parse_args(argv)
    try:
        return publish(args)
    except (Refused, InstallerError) as e:
        print('error: %s' % e, file=sys.stderr)
    except ChangedWhileReading as e:
        print('error: %s changed while it was published; publish again' % e, file=sys.stderr)
    except OSError as e:
        print('error: %s' % e, file=sys.stderr)
    return 1


if __name__ == '__main__':
    sys.exit(main())
