#!/usr/bin/env python3
"""Publishes a game folder as an update the Korvane updater reads.

Writes below OUT:
    qelo-pc-update/version/VERSION/updates.txt   the mirror list (one URL a line)
    qelo-pc-update/files/FOLDER/gameFiles.txt     the file manifest
    qelo-pc-update/files/FOLDER/...               the game files, and vostInstall.exe when given

With --release-key (a key file from `minisign -G`) each of updates.txt, gameFiles.txt and
vostInstall.exe gets a signature beside it (<name>.minisig); an updater built with the matching public
key accepts only signed releases, none older than the newest it installed, and none past its expiry
(30 days after publishing unless --expires-days says otherwise).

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

from block_index import INDEX_SUFFIX, BlockIndexer, BlockIndexError, group_bytes  # noqa: E402
from compressed_copy import COPY_SUFFIX, DEFAULT_LEVEL, LEAST_GROUP_BYTES, Compressor, CompressError  # noqa: E402
from compressed_packs import PackCompressor  # noqa: E402
from installer import INSTALLER_NAME, InstallerError, publish_installer  # noqa: E402
from manifest import Previous, build_manifest  # noqa: E402
from rollout import RolloutError, check_rollout, published_share, rollout_line  # noqa: E402
from patches import PatchError, PatchMaker, default_sources, patched_file_of  # noqa: E402
from patch_memory import record_path  # noqa: E402
from prefix_patch import DEFAULT_LEVEL as PREFIX_LEVEL, DEFAULT_LONG as PREFIX_LONG  # noqa: E402
from packs import PACK_FOLDER, DEFAULT_PACK_BELOW, DEFAULT_PACK_SIZE, Packer, PackError, parse_size  # noqa: E402
from scan import scan_game_folder  # noqa: E402
from signing import SIGNATURE_SUFFIX, SigningError, sign, signed_sequence, trusted_comment  # noqa: E402
from transfer import ChangedWhileReading, Progress, copy_with_digest, file_digest, human, write_atomically  # noqa: E402

SERVER_ROOT = 'qelo-pc-update'
MANIFEST_NAME = 'gameFiles.txt'
MIRROR_LIST_NAME = 'updates.txt'
MIN_INSTALL_FILES = 30              # fewer files on disk make the updater run the full installer
MAX_MIRROR_URL_BYTES = 259          # the updater keeps the chosen mirror in 260 bytes
MAX_VERSION_CHARS = 64              # the version folder URL must fit the updater's 260 bytes
MAX_DOWNLOAD_LIMIT_KIB = 1 << 30    # a TiB a second: the updater takes more as no cap
# A signed release lasts this long unless --expires-days says otherwise: a mirror that keeps serving it
# (a freeze) then fails visibly instead of hiding newer releases for ever.
DEFAULT_EXPIRES_DAYS = 30
# Sequences follow Unix time: updaters refuse one further ahead of their clock than this.
MAX_SEQUENCE_LEAD_SECONDS = 10 * 366 * 86400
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
    ap.add_argument('--release-key', metavar='KEY',
                    help='sign updates.txt, gameFiles.txt and the installer with this minisign secret key file')
    ap.add_argument('--sequence', type=int, metavar='N',
                    help='the release sequence number (default: one more than the last signed release here, '
                         'and at least the publishing time in Unix seconds, so it grows across mirror folders)')
    ap.add_argument('--expires-days', type=int, metavar='DAYS',
                    help='updaters refuse the signed release this many days after publishing (default: %d; '
                         'publish again before then). 0: never, which lets a mirror serve this release to '
                         'players for ever after newer ones exist' % DEFAULT_EXPIRES_DAYS)
    ap.add_argument('--rollout', type=int, metavar='PERCENT',
                    help='publish to this share of the players first (0 to 100); the others keep --fallback. '
                         'Widen by publishing again with a larger share; 100 ends the rollout')
    ap.add_argument('--fallback', metavar='FOLDER',
                    help='with --rollout: the mirror folder of the release players outside the share keep')
    ap.add_argument('--incremental', action='store_true',
                    help='reuse the digests of the last manifest for files whose size and time stamp '
                         'did not change and whose mirror copy is in place')
    ap.add_argument('--block-index', action='store_true',
                    help='write a block index beside every file of 1 MiB or more, so updaters that hold an '
                         'older copy fetch only the changed blocks (unchanged files keep theirs with --incremental)')
    ap.add_argument('--block-tool', metavar='PATH',
                    help='the native korvane-blockindex (default: $KORVANE_BLOCK_TOOL, the build folder\'s, '
                         'or one built for this run)')
    ap.add_argument('--patches', action='store_true',
                    help='write per-version patches for changed files from the two newest other releases '
                         'published below --out (needs bsdiff and zstd)')
    ap.add_argument('--patch-from', action='append', default=[], metavar='DIR',
                    help='write per-version patches from the files of this older release (a game folder or a '
                         'mirror folder; repeatable; instead of the default of --patches)')
    ap.add_argument('--patch-zstd-level', type=int, default=PREFIX_LEVEL, metavar='N',
                    help='level of the patches made by zstd --patch-from, 1 to 22 (default %d); for each '
                         'pair the smaller of that and the bsdiff patch is published' % PREFIX_LEVEL)
    ap.add_argument('--patch-zstd-long', type=int, default=PREFIX_LONG, metavar='LOG',
                    help='their long window, 2^LOG bytes, at most %d (default %d)' % (PREFIX_LONG, PREFIX_LONG))
    ap.add_argument('--pack-below', nargs='?', const=str(DEFAULT_PACK_BELOW), metavar='SIZE',
                    help='also write every file smaller than SIZE (default 1M) into packs/<sha256>.pack, '
                         'so updaters fetch many changed small files with a few range requests')
    ap.add_argument('--pack-size', default=str(DEFAULT_PACK_SIZE), metavar='SIZE',
                    help='the most bytes of files one pack holds (default 16M)')
    ap.add_argument('--download-limit', type=int, metavar='KIB',
                    help='cap the players\' download rate at KIB KiB/s (a player\'s lower setting wins)')
    ap.add_argument('--zstd', action='store_true',
                    help='write a zstd-compressed copy beside every file it makes at least 10 %% smaller, which '
                         'updaters fetch in its place (older updaters ignore it; unchanged files keep theirs '
                         'with --incremental); with --pack-below also packs/<sha256>.pack.zst beside each pack '
                         'it makes at least 10 %% smaller, each file in it its own frames')
    ap.add_argument('--zstd-level', type=int, default=DEFAULT_LEVEL, metavar='N',
                    help='compression level of the copies, 1 (fast) to 19 (smallest; default)')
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
    if (args.sequence is not None or args.expires_days is not None) and not args.release_key:
        ap.error('--sequence and --expires-days need --release-key')
    if args.expires_days is not None and args.expires_days < 0:
        ap.error('--expires-days must be 0 (never) or more')
    try:
        args.pack_below = parse_size(args.pack_below) if args.pack_below is not None else None
        args.pack_size = parse_size(args.pack_size)
    except PackError as e:
        ap.error(str(e))
    return args


def note(args, text):
    if not args.quiet:
        print('note: ' + text, file=sys.stderr)


def publish(args):
    check_folder_name('version', args.version, MAX_VERSION_CHARS)
    check_folder_name('mirror folder', args.mirror_folder, MAX_VERSION_CHARS)
    for url in args.mirror:
        check_mirror_url(url)
    if args.download_limit is not None and not 1 <= args.download_limit <= MAX_DOWNLOAD_LIMIT_KIB:
        raise Refused('--download-limit must be from 1 to %d KiB/s' % MAX_DOWNLOAD_LIMIT_KIB)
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
    mirror_list_path = os.path.join(root, 'version', args.version, MIRROR_LIST_NAME)
    _warn_about_release(args, scan, mirror_dir)
    if args.fallback:
        check_folder_name('fallback folder', args.fallback, MAX_VERSION_CHARS)
    for text in check_rollout(args, os.path.join(root, 'files')):
        note(args, text)
    _warn_about_share(args, mirror_list_path)
    release = _Release(args, published_at, [os.path.join(mirror_dir, MANIFEST_NAME), mirror_list_path])

    if args.installer:  # first: a refused installer leaves the mirror untouched
        note(args, 'installer: ' + publish_installer(args.installer, mirror_dir, args.sign_cert, args.sign_key,
                                                     args.installer_ca))
        release.sign(os.path.join(mirror_dir, INSTALLER_NAME), INSTALLER_NAME, pinned=True)
    elif release.key and os.path.exists(os.path.join(mirror_dir, INSTALLER_NAME)):
        # The installer stays from an earlier release: signed again with this release's number, or updaters
        # that installed this release would refuse it as a replay.
        note(args, 'installer: the one on the mirror is signed again for this release')
        release.sign(os.path.join(mirror_dir, INSTALLER_NAME), INSTALLER_NAME, pinned=True)
    previous = Previous.load(os.path.join(mirror_dir, MANIFEST_NAME)) if args.incremental else Previous()
    progress = Progress(scan.total_bytes, len(scan.files), args.progress or (
        not args.quiet and (scan.total_bytes >= PROGRESS_BYTES or len(scan.files) >= PROGRESS_FILES)))
    _refuse_index_names(scan, args.block_index)
    _refuse_copy_names(scan, args.zstd)
    _refuse_patch_names(scan, args.patches or args.patch_from)
    if args.pack_below and any(f.path.lower().startswith(PACK_FOLDER + '\\') for f in scan.files):
        raise Refused('a game folder named "%s" would share the mirror folder of the packs' % PACK_FOLDER)
    # With copies, groups large enough that cutting the copies at them costs little.
    indexer = BlockIndexer(args.block_tool, LEAST_GROUP_BYTES if args.zstd else None) if args.block_index else None
    compressor = Compressor(args.zstd_level) if args.zstd else None
    try:
        entries, reused, extra = _publish_files(args, scan, mirror_dir, previous, progress, indexer, compressor)
    finally:
        if indexer:
            indexer.close()
    packer = Packer(mirror_dir, args.pack_below, args.pack_size, previous.entries) if args.pack_below else None
    pack_compressor = None
    if packer:  # after the files, before the manifest that names the packs
        sources = {f.path: os.path.join(mirror_dir, *f.path.split('\\')) for f in scan.files}
        packed = packer.members([e[:3] + (e[4], sources[e[0]]) for e in entries])
        for path, members in packed.items():
            extra.setdefault(path, {}).update(members)
        pack_compressor = PackCompressor(compressor, mirror_dir, previous.entries) if compressor else None
        if pack_compressor:
            for path, members in pack_compressor.members(packed, sources, extra).items():
                extra[path].update(members)

    patcher = _patch_maker(args, root, mirror_dir)
    if patcher:
        _add_patches(patcher, entries, mirror_dir, previous, extra)
        patcher.save()
    release.write(os.path.join(mirror_dir, MANIFEST_NAME), build_manifest(entries, args.version, published_at, extra,
                                                                          args.download_limit))
    kept = {e[0] for e in entries} | {m[k] for m in extra.values() for k in ('blockIndex', 'zstd', 'pack', 'zstdPack') if k in m}
    kept |= {o['patch'] for m in extra.values() for o in m.get('patches', [])}
    pruned = _prune(mirror_dir, kept) if args.prune else 0
    release.write(mirror_list_path, (''.join(url + '\n' for url in args.mirror) + rollout_line(args)).encode())

    print('published %d files (%s) to %s; %d digests reused, %d pruned; %d mirror(s) for version %s%s%s'
          % (len(entries), human(sum(e[1] for e in entries)), mirror_dir, reused, pruned, len(args.mirror),
             args.version, release.summary(),
             '; block indexes: %d written, %d reused' % (indexer.written, indexer.reused) if indexer else '')
          + ('; compressed copies: %d written, %d reused, %d not worth it'
             % (compressor.written, compressor.reused, compressor.skipped) if compressor else '')
          + ('; patches: %d written, %d reused, %d not worth it (%d known from before)'
             % (patcher.written, patcher.reused, patcher.skipped, patcher.remembered()) if patcher else '')
          + ('; packs: %d written, %d kept, %d repacked' % (packer.written, packer.kept, packer.repacked)
             if packer else '')
          + ('; compressed packs: %d written, %d kept, %d not worth it'
             % (pack_compressor.written, pack_compressor.kept, pack_compressor.skipped) if pack_compressor else ''))
    return 0


def _patch_maker(args, root, mirror_dir):
    sources = args.patch_from or (default_sources(os.path.join(root, 'files'), args.mirror_folder)
                                  if args.patches else [])
    for source in sources:
        if not os.path.isdir(source):
            raise Refused('--patch-from %s: no such folder' % source)
    if (args.patches or args.patch_from) and not sources:
        note(args, 'no older release to make patches from')
    return PatchMaker(sources, memory_path=record_path(os.path.join(root, 'files'), args.mirror_folder),
                      prefix_level=args.patch_zstd_level, prefix_long=args.patch_zstd_long) if sources else None


def _add_patches(patcher, entries, mirror_dir, previous, extra):
    for path, size, md5, _, _ in entries:
        target = os.path.join(mirror_dir, *path.split('\\'))
        offers = patcher.offers(path, target, md5, size, previous.entries.get(path))
        if offers:
            extra.setdefault(path, {})['patches'] = offers


def _refuse_index_names(scan, indexing):
    _refuse_names_beside(scan, indexing and INDEX_SUFFIX, 'the block index')


def _refuse_copy_names(scan, compressing):
    _refuse_names_beside(scan, compressing and COPY_SUFFIX, 'the compressed copy')


def _refuse_patch_names(scan, patching):
    # Patches take the name of the file they make, its old MD5 and ".kpatch": a game file named so
    # would be overwritten by one on the mirror, or would overwrite it.
    if not patching:
        return
    names = {f.path.lower() for f in scan.files}
    clashes = [f.path for f in scan.files if patched_file_of(f.path.lower()) in names]
    if clashes:
        raise Refused('%s: named like a per-version patch of another file (<file>.<md5>.kpatch or .zpatch); rename it or '
                      'publish without patches' % ', '.join(clashes))


def _refuse_names_beside(scan, suffix, what):
    # A game file named like what the publisher writes beside another would be overwritten by it on the mirror.
    if not suffix:
        return
    names = {f.path.lower() for f in scan.files}
    clashes = [f.path for f in scan.files if f.path.lower().endswith(suffix) and f.path.lower()[:-len(suffix)] in names]
    if clashes:
        raise Refused('%s: named like %s of another file' % (', '.join(clashes), what))


def _publish_files(args, scan, mirror_dir, previous, progress, indexer, compressor=None):
    entries, reused, extra = [], 0, {}
    for f in scan.files:
        target = os.path.join(mirror_dir, *f.path.split('\\'))
        digests = previous.reusable_digests(f.path, f.size, f.mtime) if _in_place(target, f) else None
        if digests:
            reused += 1
            (md5, sha256), size, mtime = digests, f.size, f.mtime
            progress.advance(f.size)
        else:
            md5, sha256, size, mtime = copy_with_digest(f.source, target, progress, args.link)
        entries.append((f.path, size, md5, mtime, sha256))
        if indexer:
            members = indexer.members(f.path, target, bool(digests), previous.entries.get(f.path))
            if members:
                extra[f.path] = members
        if compressor:
            # Cut at the index's groups, so a delta can fetch the groups an old copy lacks compressed.
            groups = group_bytes(target + INDEX_SUFFIX) if 'blockIndex' in extra.get(f.path, {}) else None
            members = compressor.members(f.path, target, bool(digests), previous.entries.get(f.path), groups)
            if members:
                extra.setdefault(f.path, {}).update(members)
        progress.file_done()
    return entries, reused, extra


class _Release:
    """Signs the release's lists (or, without a key, writes them unsigned as before)."""

    def __init__(self, args, published_at, signed_before):
        self.key, self.version = args.release_key, args.version
        if not self.key:
            note(args, 'no --release-key: the release is not signed; updaters built with keys refuse it')
            return
        days = DEFAULT_EXPIRES_DAYS if args.expires_days is None else args.expires_days
        self.expires = published_at + days * 86400 if days else None
        if days:
            note(args, 'the signed release expires in %d days (%s UTC): publish again before then, or players '
                       'cannot update' % (days, time.strftime('%Y-%m-%d %H:%M', time.gmtime(self.expires))))
        else:
            print('warning: --expires-days 0: this release never expires, so a mirror can keep serving it to '
                  'players after newer releases exist', file=sys.stderr)
        if not os.path.isfile(self.key):
            raise Refused('no minisign key file at %s' % self.key)
        last = max(signed_sequence(p) for p in signed_before)
        if args.sequence is not None and args.sequence > published_at + MAX_SEQUENCE_LEAD_SECONDS:
            raise Refused('--sequence %d: more than 10 years ahead of this clock; updaters refuse it'
                          % args.sequence)
        if args.sequence is not None and args.sequence <= last:
            raise Refused('--sequence %d: the last signed release here has %d; the number must grow'
                          % (args.sequence, last))
        self.sequence = args.sequence if args.sequence is not None else max(last + 1, published_at)

    def sign(self, path, name, pinned=False):
        if not self.key:
            return
        pin = (file_digest(path, 'sha256'), os.path.getsize(path)) if pinned else None
        sign(path, self.key, trusted_comment(name, self.version, self.sequence, self.expires, pin))

    def write(self, path, data):
        """Signs the new bytes before they replace the old ones, then puts file and signature in place."""
        if not self.key:
            write_atomically(path, data)
            return
        os.makedirs(os.path.dirname(path), exist_ok=True)
        staged = os.path.join(os.path.dirname(path), '.%s.signing' % os.path.basename(path))
        try:
            with open(staged, 'wb') as f:
                f.write(data)
            sign(staged, self.key, trusted_comment(os.path.basename(path), self.version, self.sequence, self.expires),
                 staged + SIGNATURE_SUFFIX)
            os.replace(staged, path)
            os.replace(staged + SIGNATURE_SUFFIX, path + SIGNATURE_SUFFIX)
        finally:
            for leftover in (staged, staged + SIGNATURE_SUFFIX):
                if os.path.exists(leftover):
                    os.remove(leftover)

    def summary(self):
        return '; signed as release %d' % self.sequence if self.key else ''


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


def _warn_about_share(args, mirror_list_path):
    before = published_share(mirror_list_path)
    after = args.rollout if args.rollout is not None and args.rollout < 100 else None
    if before is not None and after is not None and after < before:
        print('warning: --rollout %d is below the %d%% published before: the spread stops, but players who '
              'have the release keep it' % (after, before), file=sys.stderr)


def _prune(mirror_dir, kept_paths):
    keep = {os.path.join(mirror_dir, *p.split('\\')) for p in kept_paths}
    keep |= {os.path.join(mirror_dir, n + s) for n in (MANIFEST_NAME, INSTALLER_NAME) for s in ('', SIGNATURE_SUFFIX)}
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
    except (Refused, InstallerError, SigningError, BlockIndexError, CompressError, RolloutError, PatchError, PackError) as e:
        print('error: %s' % e, file=sys.stderr)
    except ChangedWhileReading as e:
        print('error: %s changed while it was published; publish again' % e, file=sys.stderr)
    except OSError as e:
        print('error: %s' % e, file=sys.stderr)
    return 1


if __name__ == '__main__':
    sys.exit(main())
