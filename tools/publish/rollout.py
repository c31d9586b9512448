"""Staged rollouts: a release published to a share of the players first.

The mirror list gets one more line beside the mirror addresses,

    rollout share:10 release:1.0.1 fallback:1.0.0

so the list's signature covers it. Updaters place each installation in the release's queue (a random
install id hashed with the release's mirror folder); those inside the share fetch from the listed
mirrors, the others from the fallback's folder on the same mirrors. Widening is publishing again with
a larger share; --rollout 100 ends the rollout and writes no line.
"""
import os
import re

ROLLOUT_WORD = 'rollout'
_LINE = re.compile(r'^rollout(?:[ \t].*)?$')
_SHARE = re.compile(r'(?:^|[ \t])share:([0-9]{1,3})(?=[ \t]|$)')


class RolloutError(Exception):
    pass


def check_rollout(args, files_root):
    """Refuses a rollout the updater could not follow; returns notes for the operator."""
    if args.rollout is None:
        if args.fallback:
            raise RolloutError('--fallback names the release players outside a --rollout keep')
        return []
    if not 0 <= args.rollout <= 100:
        raise RolloutError('--rollout %d: a share from 0 to 100 percent' % args.rollout)
    if args.rollout == 100:
        return ['--rollout 100 ends the rollout: every player gets %s' % args.mirror_folder]
    if not args.fallback:
        raise RolloutError('--rollout needs --fallback, the mirror folder of the release the other players keep')
    if args.fallback == args.mirror_folder:
        raise RolloutError('--fallback %s is the release being rolled out' % args.fallback)
    if not args.mirror:
        raise RolloutError('--rollout needs --mirror: players outside the share fetch the fallback from the '
                           'same mirrors')
    suffix = '/%s/' % args.mirror_folder
    for url in args.mirror:
        if not url.endswith(suffix):
            raise RolloutError('mirror %s must end in %s: players outside the share swap that folder for %s/'
                               % (url, suffix, args.fallback))
    notes = []
    if not os.path.isfile(os.path.join(files_root, args.fallback, 'gameFiles.txt')):
        notes.append('no release in files/%s/ here: players outside the share find none to keep' % args.fallback)
    return notes


def rollout_line(args):
    """The mirror list's rollout line, or '' when every player gets the release."""
    if args.rollout is None or args.rollout == 100:
        return ''
    return '%s share:%d release:%s fallback:%s\n' % (ROLLOUT_WORD, args.rollout, args.mirror_folder, args.fallback)


def published_share(mirror_list_path):
    """The share the mirror list at that path publishes now: None without a rollout line (everyone)."""
    try:
        with open(mirror_list_path, 'rb') as f:
            lines = f.read(1 << 20).decode('utf-8', 'replace').splitlines()
    except OSError:
        return None
    for line in lines:
        if _LINE.match(line):
            m = _SHARE.search(line)
            return int(m.group(1)) if m else None
    return None
