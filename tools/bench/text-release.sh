#!/usr/bin/env bash
# A release of real script files for the transfer benchmark: COUNT of Debian's perl-modules
# (/usr/share/perl, under 1 MiB each, in path order) as the changed files, beside the 30 files the
# installation already has, published four ways by the publisher's own parts:
#   WORK/srv/SET/     each file on its own
#   WORK/srv/SET/z/   and its compressed copy where it saves a tenth (--zstd)
#   WORK/srv/SET/p/   and plain packs of them (--pack-below)
#   WORK/srv/SET/zp/  and compressed packs beside those (--pack-below --zstd)
# with the installation at WORK/base-SET, the changed files' names in WORK/names-SET.txt and their bytes
# in WORK/bytes-SET.
# Usage: tools/bench/text-release.sh WORK SET COUNT
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
python3 - "$1" "$2" "$3" "$ROOT/tools/publish" <<'PY'
import glob, hashlib, json, os, shutil, sys
work, name, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
sys.path[:0] = [sys.argv[4], os.path.join(sys.argv[4], '..', 'bench')]
from bench_release import put, put_base_files
from compressed_copy import COPY_SUFFIX, Compressor
from compressed_packs import PackCompressor
from packs import DEFAULT_PACK_BELOW, DEFAULT_PACK_SIZE, Packer

MIRROR = os.path.join('qelo-pc-update', 'files', 'default')
root, base = os.path.join(work, 'srv', name), os.path.join(work, 'base-' + name)
ways = {way: os.path.join(root, way, MIRROR) for way in ('', 'z', 'p', 'zp')}
sources = sorted(p for p in glob.glob('/usr/share/perl/**/*.pm', recursive=True)
                 if os.path.isfile(p) and 0 < os.path.getsize(p) < DEFAULT_PACK_BELOW)[:count]

assets, entries, names, total = {}, [], [], 0
put_base_files(list(ways.values()) + [base], assets)
for source in sources:
    with open(source, 'rb') as f:
        body = f.read()
    rel = 'data/' + os.path.relpath(source, '/usr/share/perl')
    for folder in ways.values():
        put(folder, rel, body)
    path = rel.replace('/', '\\')
    md5, sha256 = hashlib.md5(body).hexdigest(), hashlib.sha256(body).hexdigest()
    assets[path] = {'len': len(body), 'md5': md5, 'sha256': sha256}
    entries.append((path, len(body), md5, sha256))
    names.append(rel)
    total += len(body)

manifests = {way: {p: dict(a) for p, a in assets.items()} for way in ways}
compressor = Compressor()
for path, _, _, _ in entries:
    target = os.path.join(ways['z'], *path.split('\\'))
    members = compressor.members(path, target, False, None)
    if members:
        shutil.copy(target + COPY_SUFFIX, os.path.join(ways['zp'], *path.split('\\')) + COPY_SUFFIX)
        manifests['z'][path].update(members)
        manifests['zp'][path].update(members)
for way in ('p', 'zp'):
    sources_of = {p: os.path.join(ways[way], *p.split('\\')) for p, _, _, _ in entries}
    packed = Packer(ways[way], DEFAULT_PACK_BELOW, DEFAULT_PACK_SIZE).members(
        [e + (sources_of[e[0]],) for e in entries])
    for path, members in packed.items():
        manifests[way][path].update(members)
    if way == 'zp':
        twins = PackCompressor(compressor, ways[way]).members(packed, sources_of, manifests[way])
        for path, members in twins.items():
            manifests[way][path].update(members)
for way, folder in ways.items():
    with open(os.path.join(folder, 'gameFiles.txt'), 'w') as f:
        json.dump({'assets': manifests[way]}, f)
with open(os.path.join(work, 'names-%s.txt' % name), 'w') as f:
    f.write(''.join(n + '\n' for n in names))
with open(os.path.join(work, 'bytes-' + name), 'w') as f:
    f.write('%d\n' % total)
print('%s: %d script files, %d bytes; compressed copies of %d' % (name, len(names), total, compressor.written),
      file=sys.stderr)
PY
