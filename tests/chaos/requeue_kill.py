#!/usr/bin/env python3
"""Requeue failed of 100,000 addresses, killed with SIGKILL at random moments: every kill leaves
the list as it was (all visited) or as asked (all unvisited), never some of each; the file passes
SQLite's integrity check; and the requeue run after a kill completes.

  requeue_kill.py --cli PATH [--rounds N] [--seed S]
"""

import argparse
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

ADDRESSES = 100_000


def make_project(cli, folder):
    path = os.path.join(folder, "template.qup")
    listing = os.path.join(folder, "list.txt")
    with open(listing, "w") as f:
        for i in range(ADDRESSES):
            f.write(f"http://requeue.test/{i % 97}/page-{i}.html\n")
    for args in (["project", "new", path], ["urls", "import", path, listing]):
        subprocess.run([cli, *args], check=True, capture_output=True)
    # Every address visited, and its one attempt failed.
    db = sqlite3.connect(path)
    db.execute("update url set date='2026-12-01 10:00:00'")
    db.executemany(
        "insert into ledger(time, url, blog, service, interface, outcome, message, postid, posturl) "
        "values('2026-12-01 10:00:00', ?, 'http://blog.test/', 'WordPress', 'XML-RPC', 'failed', "
        "'connection refused', '', '')",
        ((u,) for (u,) in db.execute("select url from url").fetchall()))
    db.commit()
    db.close()
    return path


def unvisited(path):
    db = sqlite3.connect(path)
    try:
        check = db.execute("pragma integrity_check").fetchone()[0]
        if check != "ok":
            raise AssertionError(f"integrity check: {check}")
        return db.execute("select count(*) from url where date is null or date=''").fetchone()[0]
    finally:
        db.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--rounds", type=int, default=8)
    ap.add_argument("--seed", type=int, default=1)
    opts = ap.parse_args()
    rnd = random.Random(opts.seed)

    with tempfile.TemporaryDirectory() as folder:
        template = make_project(opts.cli, folder)
        work = os.path.join(folder, "work.qup")
        # How long a requeue takes here, so the kills spread over all of it.
        shutil.copy(template, work)
        start = time.monotonic()
        subprocess.run([opts.cli, "urls", "requeue", work, "--failed"], check=True, capture_output=True)
        whole = time.monotonic() - start
        if unvisited(work) != ADDRESSES:
            raise AssertionError("a requeue without a kill did not unvisit every address")

        seen = {"old": 0, "new": 0}
        for round_ in range(opts.rounds):
            for name in os.listdir(folder):
                if name.startswith("work.qup"):
                    os.remove(os.path.join(folder, name))
            shutil.copy(template, work)
            proc = subprocess.Popen([opts.cli, "urls", "requeue", work, "--failed"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(rnd.uniform(0, whole * 1.1))
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            n = unvisited(work)
            if n not in (0, ADDRESSES):
                raise AssertionError(f"round {round_}: a kill left {n} of {ADDRESSES} addresses unvisited")
            seen["new" if n else "old"] += 1
            subprocess.run([opts.cli, "urls", "requeue", work, "--failed"], check=True, capture_output=True)
            if unvisited(work) != ADDRESSES:
                raise AssertionError(f"round {round_}: the requeue after the kill did not complete")
        print(f"{opts.rounds} kills over {whole:.2f} s requeues: {seen['old']} left the old list, "
              f"{seen['new']} the new one, none half")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print(f"FAIL: {e}", file=sys.stderr)
        sys.exit(1)
