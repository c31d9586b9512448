#!/usr/bin/env python3
"""Kill at any moment: runs the updater again and again against a loopback update server and ends it
at a random moment as a crash would, then checks what it left.

    soak.py --build BUILD [--kills N] [--seed S] [--bandwidth BYTES_PER_S] [--keep]

Each episode starts from the old release (records of earlier episodes kept), ends the updater one to
three times at random moments, and then lets a run complete. After each kill every listed file must hold
its old or its new bytes, nothing outside the installation folder may have changed, and no name but the
updater's own scratch names may have appeared; after the completing run every file must be the new one
and no scratch name may be left. Needs a display (run under tools/test.sh or tools/soak/run-soak.sh).
Prints runs, kill points by phase, files checked and violations; exits 1 on any violation."""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak_checks import (PHASES, check_files, check_outside, check_records, kill_phase, listing,  # noqa: E402
                         read, snapshot)
from soak_plan import IN_USE, RESUMED, ROOT, UPDATER, make_release, publish, write_tree  # noqa: E402

MIRROR = '/qelo-pc-update/files/default/'


def windows_path(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


class Server:
    def __init__(self, www, work, bandwidth):
        port_file = os.path.join(work, 'port')
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, 'tools', 'server', 'korvane_server.py'), '--mirror', '/=' + www,
             '--port', '0', '--port-file', port_file, '--bandwidth', str(bandwidth), '--max-seconds', '7200'],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(port_file) and open(port_file).read().strip():
                break
            time.sleep(0.05)
        else:
            self.stop()
            raise RuntimeError('the update server did not start')
        self.url = 'http://127.0.0.1:%s' % open(port_file).read().strip()
        self.marks = 0

    def get(self, path):
        try:
            with urllib.request.urlopen(self.url + path, timeout=30) as answer:
                return answer.read()
        except urllib.error.HTTPError as e:
            return e.read()

    def mark(self):
        """A request that separates one run's requests from the next one's in the server's records."""
        self.marks += 1
        self.get('/soak-mark-%d' % self.marks)

    def records_since_mark(self):
        records = json.loads(self.get('/__log?format=json'))
        mark = '/soak-mark-%d' % self.marks
        starts = [i for i, r in enumerate(records) if r['path'].split('?')[0] == mark]
        return records[starts[-1] + 1:] if starts else records

    def stop(self):
        self.process.kill()
        self.process.wait()


class Driver:
    """soak_driver.exe under Wine, fed one run a line."""

    def __init__(self, build, env, errors):
        # What Wine says of the programs goes to a file, summed up at the end.
        self.errors = errors
        with open(errors, 'wb') as sink:
            self.process = subprocess.Popen(
                ['bash', os.path.join(ROOT, 'tools', 'wine-run.sh'),
                 os.path.join(build, 'tools', 'soak', 'soak_driver.exe')],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=sink, text=True, encoding='utf-8',
                errors='replace', env=env)

    def messages(self):
        """Wine's messages by how often each came (its volume-label notes are no news)."""
        counts = {}
        with open(self.errors, encoding='utf-8', errors='replace') as f:
            for line in f:
                line = line.strip()
                if line and 'FS volume label and serial are not available' not in line:
                    counts[line] = counts.get(line, 0) + 1
        return counts

    def run(self, kill_after_ms, program, held, at_change=False):
        command = 'watch' if at_change else 'run'
        self.process.stdin.write('\t'.join([command, str(kill_after_ms), program] + held) + '\n')
        self.process.stdin.flush()
        boxes = []
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError('the driver ended')
            line = line.rstrip('\r\n')
            if line.startswith('box\t'):
                boxes.append(line[4:].replace('\t', ': '))
                continue
            words = line.split()
            if words and words[0] in ('killed', 'exited', 'timeout', 'failed'):
                return words, boxes

    def stop(self):
        try:
            self.process.stdin.write('quit\n')
            self.process.stdin.flush()
            self.process.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


class Soak:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.sandbox = tempfile.mkdtemp(prefix='korvane-soak.', dir='/tmp')
        self.install = os.path.join(self.sandbox, 'install')
        self.outside = os.path.join(self.sandbox, 'outside')
        self.www = os.path.join(self.sandbox, 'www')
        self.work = os.path.join(self.sandbox, 'work')
        self.server = self.driver = None
        self.runs = self.kills = self.kills_at_change = self.completed = self.files_checked = 0
        self.phases = {phase: 0 for phase in PHASES}
        self.violations = []
        self.floor = None  # the replay floor as the first completed run wrote it

    def start(self):
        args = self.args
        for folder in (self.install, self.outside, self.www, self.work):
            os.makedirs(folder)
        # A player's other files beside the game: none of them may change.
        write_tree(self.outside, {'notes.txt': b'mine\n', 'saves/slot1.sav': os.urandom(5000)})
        soak_build = os.path.join(args.build, 'tools', 'soak')
        self.release = make_release(args.seed, open(os.path.join(soak_build, 'updater', 'Korvane.exe'), 'rb').read(),
                                    open(os.path.join(soak_build, 'game', 'Game.exe'), 'rb').read())
        publish(self.release, self.work, self.www, os.path.join(soak_build, 'keys', 'soak.key'))
        self.sizes = {'/' + p: os.path.getsize(os.path.join(self.www, p)) for p in listing(self.www)}
        self.server = Server(self.www, self.work, args.bandwidth)
        env = dict(os.environ, KORVANE_UPDATE_SERVER=self.server.url,
                   KORVANE_INSTALL_DIR=windows_path(self.install) + '\\')
        self.driver = Driver(args.build, env, os.path.join(self.work, 'wine-messages.txt'))
        self.program = windows_path(os.path.join(self.install, 'Korvane.exe'))
        self.held = [windows_path(os.path.join(self.install, *p.split('/'))) for p in self.release.of_kind(IN_USE, UPDATER)]
        self.outside_before = snapshot(self.outside)
        self.www_before = snapshot(self.www)

    def reset(self):
        """The old release again, with some bytes of the resumed files already there as a run cut off
        in their transfer left them. Whatever else is there stays: clearing it is the updater's job."""
        # Only what differs: a file the last run left as it is keeps its stamps (and its digest in the
        # cache), and Game.exe, which that run started, is never written while it may still run.
        write_tree(self.install, {p: old for p, old in self.release.old.items()
                                  if read(os.path.join(self.install, *p.split('/'))) != old})
        for path in self.release.of_kind(RESUMED):
            new = self.release.new[path]
            write_tree(self.install, {path + '.korvane-new': new[:len(new) * 2 // 5]})

    def violation(self, run, text):
        self.violations.append('run %d: %s' % (run, text))

    def check(self, after_kill, pid):
        found, checked = check_files(self.install, self.release, after_kill, pid)
        found += check_records(self.install, self.floor)
        found += check_outside(self.outside_before, snapshot(self.outside), 'outside')
        found += check_outside(self.www_before, snapshot(self.www), 'mirror')
        extra = sorted(set(os.listdir(self.sandbox)) - {'install', 'outside', 'www', 'work'})
        found += ['new name beside the installation: %s' % n for n in extra]
        self.files_checked += checked
        for text in found:
            self.violation(self.runs, text)
        return not found

    def run(self, kill_after_ms, at_change=False):
        self.runs += 1
        self.server.mark()
        return self.driver.run(kill_after_ms, self.program, self.held, at_change)

    def complete(self):
        """A run left to finish: it must end well with the new release in place and nothing left over."""
        return self.finished(*self.run(-1))

    def finished(self, words, boxes):
        """Checks a run that ended by itself; returns how long it took."""
        self.completed += 1
        if words[0] != 'exited' or words[1] != '0' or boxes:
            self.violation(self.runs, 'the completing run ended with %s %s' % (' '.join(words), '; '.join(boxes)))
        if self.floor is None:
            self.floor = read(os.path.join(self.install, 'releaseSequence.dat'))
            if self.floor is None:
                self.violation(self.runs, 'no replay floor after a completed run')
        self.check(False, int(words[-1]))
        return int(words[2]) if words[0] == 'exited' else 0

    def episode(self, full_run_ms):
        self.reset()
        for _ in range(self.rng.randint(1, 3)):
            if self.kills >= self.args.kills:
                break
            # A third of the kills wait, after the random moment, for the next file the updater renames into
            # its place: the instants between its replacing steps are short, and a clock rarely hits them.
            at_change = self.rng.random() < 1 / 3
            words, boxes = self.run(self.rng.randrange(0, max(1, full_run_ms)), at_change)
            if words[0] != 'killed':
                self.finished(words, boxes)  # it finished first
                return
            self.kills += 1
            self.kills_at_change += at_change
            self.phases[kill_phase(self.server.records_since_mark(), MIRROR, self.sizes, self.release,
                                   self.install, int(words[-1]), self.rng, at_change)] += 1
            self.check(True, int(words[-1]))
        self.complete()

    def go(self):
        self.start()
        self.reset()
        full_run_ms = self.complete()  # the first run sets how long a whole update takes
        print('a whole update takes %d ms' % full_run_ms)
        while self.kills < self.args.kills:
            self.episode(full_run_ms)
            if len(self.violations) > 50:
                break

    def report(self):
        print('runs: %d (killed %d, %d of them right after a file took its place; completed %d)' %
              (self.runs, self.kills, self.kills_at_change, self.completed))
        print('kill points by phase:')
        for phase in PHASES:
            print('  %-18s %d' % (phase, self.phases[phase]))
        print('files checked: %d' % self.files_checked)
        for line, count in sorted(self.driver.messages().items() if self.driver else ()):
            print('wine said %d times: %s' % (count, line))
        for text in self.violations[:50]:
            print('  ' + text)
        print('violations: %d' % len(self.violations))
        sys.stdout.flush()

    def close(self):
        if self.driver:
            self.driver.stop()
        if self.server:
            self.server.stop()
        if self.args.keep:
            print('kept: %s' % self.sandbox)
        else:
            shutil.rmtree(self.sandbox, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--build', required=True, help='the build folder (with tools/soak built)')
    ap.add_argument('--kills', type=int, default=300)
    ap.add_argument('--seed', type=int, default=None)
    ap.add_argument('--bandwidth', type=int, default=600000, help='the server\'s cap, bytes per second')
    ap.add_argument('--keep', action='store_true', help='keep the sandbox for a look afterwards')
    args = ap.parse_args()
    if args.seed is None:
        args.seed = random.randrange(1 << 30)
    print('seed: %d' % args.seed)
    soak = Soak(args)
    try:
        soak.go()
    except Exception as e:  # a soak that stops early proves nothing: it counts as a violation
        soak.violation(soak.runs, 'the soak stopped: %r' % e)
    finally:
        if soak.kills < args.kills and not soak.violations:
            soak.violation(soak.runs, 'only %d of %d kills made' % (soak.kills, args.kills))
        soak.report()
        soak.close()
    return 1 if soak.violations else 0


if __name__ == '__main__':
    sys.exit(main())
