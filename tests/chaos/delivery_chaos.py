#!/usr/bin/env python3
"""Delivery under chaos: quillmere-cli run is killed at random moments while it posts to a blog
that misbehaves, then runs to completion; the blog's own record of what it stores is checked
against the project file. The blog is one service's peer (--service): WordPress
(tests/peers/fault_blog_peer.py, which also serves the pages to post from for every service),
Mastodon, Ghost or Micropub (tests/peers/*_peer.py with the faults of post_faults.py).

The promise, checked after every round (and its first part after every kill):
  - no address is stamped visited without a delivery record that says where it is;
  - no address is posted twice to the blog;
  - every address is posted once, or listed as failed or uncertain with a reason; uncertain ones
    stay only where the service cannot be asked (Micropub): they wait for the user.

Seeded and reproducible in what it asks for (which signal, how long before it, which faults);
the moments themselves follow the machine's speed, so a failure prints its round's seed.

  delivery_chaos.py --cli PATH [--service wordpress|mastodon|ghost|micropub] [--rounds N] [--kills K]
                    [--seed S] [--addresses A] [--faults LIST] [--peer-args "OPTIONS"]
"""

import argparse
import json
import os
import random
import shlex
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "..", "peers", "fault_blog_peer.py")
SIGNALS = [signal.SIGKILL, signal.SIGTERM, signal.SIGINT, signal.SIGHUP]
FINAL = {"posted", "failed", "uncertain", "skipped"}
# The JSON interface peers, their accounts (FIELD=VALUE, {base} the peer's address) and whether
# the service can be asked whether a post exists.
# Mastodon's account lists 40 statuses a page; statuses from elsewhere push a post off the first
# page, so a lost answer is settled by the Idempotency-Key or by reading further back.
SERVICES = {
    "mastodon": ("mastodon_peer.py", ["instance={base}", "token=qm-token"], True, ["--chatter", "3"]),
    "ghost": ("ghost_peer.py", ["url={base}", "key=5f3c1a2b4d6e7f8091a2b3c4:" + "a1b2c3d4e5f60718293a4b5c6d7e8f90" * 2],
              True, []),
    "micropub": ("micropub_peer.py", ["url={base}/", "token=qm-micropub-token"], False, []),
}
FAULTS = {"wordpress": "late,reset,reset-lost,busy,slow-down,html,warning,error",
          "json": "late,reset,reset-lost,busy,slow-down,html,garbage,error,slow"}


def misbehaviour(faults):
    return ["--fault-rate", "0.3", "--faults", faults, "--delay-max", "200", "--late-seconds", "3"] if faults else []


class Peer:
    def __init__(self, folder, seed, faults, extra=()):
        self.record = os.path.join(folder, "posts.jsonl")
        misbehaves = [*misbehaviour(faults), "--page-faults"] if faults else []
        self.proc = subprocess.Popen(
            [sys.executable, PEER, "--record", self.record, "--seed", str(seed), *misbehaves, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("PORT "):
            raise RuntimeError("the blog peer did not start")
        self.base = f"http://127.0.0.1:{int(line.split()[1])}"

    def posts(self, blog):
        if not os.path.exists(self.record):
            return []
        with open(self.record, encoding="utf-8") as f:
            return [p for p in (json.loads(line) for line in f if line.strip()) if p["blog"] == blog]

    def stop(self):
        self.proc.kill()
        self.proc.wait()


class ServicePeer:
    """One round's Mastodon, Ghost or Micropub peer; its record names the page of every post made."""

    def __init__(self, service, folder, number, seed, faults, more=()):
        script, self.fields, self.reconciles, extra = SERVICES[service]
        self.record = os.path.join(folder, f"round{number}-{service}.jsonl")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "..", "peers", script), "--record", self.record, "--seed", str(seed),
             *misbehaviour(faults), *extra, *more, os.path.join(folder, f"round{number}-{service}.log")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("PORT "):
            raise RuntimeError(f"the {service} peer did not start")
        self.base = f"http://127.0.0.1:{int(line.split()[1])}"

    def posts(self, _blog):
        if not os.path.exists(self.record):
            return []
        with open(self.record, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def stop(self):
        self.proc.kill()
        self.proc.wait()


class Round:
    def __init__(self, cli, peer, folder, number, addresses, rng, service="wordpress", faults="", peer_args=()):
        self.cli, self.peer, self.rng = cli, peer, rng
        self.blog = f"/r{number}/blog"
        # Pages come from the fault peer whatever the service; posts go to the round's own peer.
        self.service = ServicePeer(service, folder, number, rng.randrange(1 << 30), faults, peer_args) \
            if service != "wordpress" else None
        self.file = os.path.join(folder, f"round{number}.qup")
        names = []
        for n in range(addresses):
            kind = rng.random()
            names.append(("gone-" if kind < 0.06 else "flaky-" if kind < 0.16 else "p-") + str(n))
        self.addresses = [f"{peer.base}/r{number}/page/{name}.html" for name in names]
        self.cli_ok("project", "new", self.file)
        if self.service:
            self.cli_ok("project", "set", self.file, "pw=0", "pb=0")
            self.cli_ok("account", "set", self.file, service,
                        *(f.format(base=self.service.base) for f in self.service.fields))
        else:
            self.cli_ok("project", "set", self.file, f"wurl={peer.base}{self.blog}/", "wuser=quill", "wpass=ink",
                        "pw=1", "pb=0")
        self.cli_ok("urls", "add", self.file, *self.addresses)

    def blog_peer(self):
        return self.service or self.peer

    def stop(self):
        if self.service:
            self.service.stop()

    def cli_ok(self, *args):
        r = subprocess.run([self.cli, *args], capture_output=True, text=True)
        if r.returncode != 0:
            raise AssertionError(f"quillmere-cli {' '.join(args[:2])} failed: {r.stderr}")

    def run_args(self, runs):
        return [self.cli, "--seed", str(self.rng.randrange(1 << 30)), "run", self.file, "--runs", str(runs),
                "--wait", "0", "--wait2", "0", "--per-run", "20", "--per-run2", "20", "--pause", "0",
                "--timeout", "1500", "--retry-backoff", "0", "--recheck", "0", "--wordpress-api", "rest",
                "--ping-url", f"{self.peer.base}/ping?u=[URL]"]

    def kill_once(self):
        proc = subprocess.Popen(self.run_args(1), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(self.rng.uniform(0.0, 2.5))
        sig = self.rng.choice(SIGNALS)
        if proc.poll() is None:
            proc.send_signal(sig)
        try:
            proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise AssertionError(f"run did not end within 60 s of {signal.Signals(sig).name}")
        self.check_stamps()

    def complete(self):
        # Uncertain posts are asked about once the blog has had time to finish what it was sent
        # (four times the time-out), so completing takes runs spread over some seconds.
        end = time.monotonic() + 120
        while time.monotonic() < end:
            subprocess.run(self.run_args(1), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
            if self.settled():
                return
            time.sleep(0.5)
        raise AssertionError("the project did not settle in 120 s: " + json.dumps(self.states()))

    def db(self):
        # Read and write: after a kill mid-transaction the file's journal is hot, and only a
        # connection that may write can roll it back (as the program's next start does).
        return sqlite3.connect(self.file)

    def rows(self):
        with self.db() as db:
            return db.execute("select id, replace(url, char(12), ''''), date from url").fetchall()

    def records(self):
        with self.db() as db:
            has = db.execute("select 1 from sqlite_master where name='delivery'").fetchone()
            if not has:
                return []
            return db.execute("select id, url, urlid, stamp, state, retryable, reason from delivery").fetchall()

    def states(self):
        out = {}
        for r in self.records():
            out[r[4]] = out.get(r[4], 0) + 1
        return out

    def settled(self):
        if any(not date for _, _, date in self.rows()):
            return False
        return all(state in FINAL and not (state == "failed" and retryable) and state != "uncertain"
                   for _, _, _, _, state, retryable, _ in self.records()) or self.only_stuck_uncertain()

    def only_stuck_uncertain(self):
        # Uncertain records stay listed, waiting for the user, where the service cannot be asked
        # whether it holds a post; every other record must have settled.
        if not self.service or self.service.reconciles:
            return False
        return all(state in FINAL and not (state == "failed" and retryable)
                   for _, _, _, _, state, retryable, _ in self.records())

    def check_stamps(self):
        records = self.records()
        by_row = {(urlid, stamp) for _, _, urlid, stamp, state, _, _ in records}
        by_text = {(url, stamp) for _, url, _, stamp, state, _, _ in records}
        for rid, url, date in self.rows():
            if date and (rid, date) not in by_row and (url, date) not in by_text:
                raise AssertionError(f"{url} is stamped {date} without a delivery record")

    def check_final(self):
        self.check_stamps()
        stored = {}
        for p in self.blog_peer().posts(self.blog):
            stored[p["address"]] = stored.get(p["address"], 0) + 1
        twice = {a: n for a, n in stored.items() if n > 1}
        if twice:
            raise AssertionError(f"posted twice: {twice}")
        latest = {}
        for rid, url, urlid, stamp, state, retryable, reason in self.records():
            latest.setdefault(url, []).append((rid, state, reason))
        lost = []
        for address in self.addresses:
            fetched = address if address.endswith(".html") else address + "/"
            recs = latest.get(address, [])
            final = [s for _, s, _ in recs if s in ("posted", "failed", "uncertain")]
            posted = any(s == "posted" for _, s, _ in recs)
            if posted != (stored.get(fetched, 0) == 1) and not any(s == "uncertain" for _, s, _ in recs):
                raise AssertionError(f"{address}: the journal says posted={posted}, the blog holds "
                                     f"{stored.get(fetched, 0)}: {recs}")
            if not final and not any(s == "skipped" for _, s, _ in recs):
                lost.append(address)
            for _, s, reason in recs:
                if s in ("failed", "uncertain") and not reason:
                    raise AssertionError(f"{address}: {s} without a reason")
        if lost:
            raise AssertionError(f"lost (no final record): {lost}")
        figures = {"addresses": len(self.addresses), "posted": 0, "failed": 0, "waiting": 0}
        for address in self.addresses:
            states = {s for _, s, _ in latest.get(address, [])}
            kind = "posted" if "posted" in states else "waiting" if "uncertain" in states else "failed"
            figures[kind] += 1
        return figures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--service", choices=["wordpress", *SERVICES], default="wordpress")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--kills", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--addresses", type=int, default=50)
    ap.add_argument("--faults", help="the faults the blog draws from (default: all its kinds; empty: none)")
    ap.add_argument("--peer-args", default="", help="more options for the service's peer, e.g. \"--key-life 0\"")
    opts = ap.parse_args()
    wordpress = opts.service == "wordpress"
    faults = opts.faults if opts.faults is not None else FAULTS["wordpress" if wordpress else "json"]
    rng = random.Random(opts.seed)
    kills = 0
    totals = {"addresses": 0, "posted": 0, "failed": 0, "waiting": 0}
    keep = os.environ.get("CHAOS_KEEP")  # a folder to leave the files in, for a failure's story
    if keep:
        os.makedirs(keep, exist_ok=True)
    with (tempfile.TemporaryDirectory() if not keep else open(os.devnull)) as tmp:
        folder = keep or tmp
        # The pages misbehave alike for every service; the blog's faults are its own peer's.
        peer = Peer(folder, opts.seed, faults if wordpress else FAULTS["wordpress"] if faults else "")
        try:
            for number in range(opts.rounds):
                seed = rng.randrange(1 << 30)
                r = None
                try:
                    r = Round(opts.cli, peer, folder, number, opts.addresses, random.Random(seed), opts.service,
                              "" if wordpress else faults, shlex.split(opts.peer_args))
                    for _ in range(opts.kills):
                        r.kill_once()
                        kills += 1
                    r.complete()
                    for k, v in r.check_final().items():
                        totals[k] += v
                except AssertionError as e:
                    print(f"{opts.service} round {number} (seed {seed}): {e}", file=sys.stderr)
                    print(f"0 passed, 1 failed")
                    return 1
                finally:
                    if r:
                        r.stop()
                print(f"round {number}: {kills} kills so far, states {r.states()}", flush=True)
        finally:
            peer.stop()
    print(f"service {opts.service}, rounds {opts.rounds}, kills {kills}, addresses {totals['addresses']}, "
          f"posted {totals['posted']}, failed {totals['failed']}, waiting for the user {totals['waiting']}, "
          f"posted twice 0, lost 0")
    print(f"{opts.rounds} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
