#!/usr/bin/env python3
"""A disk that fills while a post is in flight: the blog has taken the post, and the project
file can no longer record the answer. The run must stop posting and say so (exit 1), send
nothing more, and a later run on a disk with room must settle the post without sending it
again and post the rest once each.

The full disk is the kernel's own: the running quillmere-cli gets a file size limit of 0
(RLIMIT_FSIZE, set from outside with prlimit), so every write to a file fails as it would on a
full disk, while its standard error (a pipe) still reaches us.

  disk_full.py --cli PATH
"""

import argparse
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from delivery_chaos import Peer, Round  # noqa: E402


def wait_for(what, condition, proc, seconds=60):
    end = time.monotonic() + seconds
    while not condition():
        if proc.poll() is not None:
            raise AssertionError(f"run ended (exit {proc.returncode}) before {what}")
        if time.monotonic() > end:
            raise AssertionError(f"no {what} within {seconds} s")
        time.sleep(0.02)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    opts = ap.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        release = os.path.join(folder, "release")
        peer = Peer(folder, 1, "", ["--hold-until", release])
        try:
            r = Round(opts.cli, peer, folder, 0, 3, random.Random(3))
            args = r.run_args(1)
            args[args.index("--timeout") + 1] = "30000"  # the held answer is no time-out
            proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            try:
                wait_for("post on the blog", lambda: len(peer.posts(r.blog)) == 1, proc)
                resource.prlimit(proc.pid, resource.RLIMIT_FSIZE, (0, 0))
                open(release, "w").close()
                _, err = proc.communicate(timeout=120)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            if proc.returncode != 1:
                raise AssertionError(f"run on a full disk exited {proc.returncode}, not 1:\n{err}")
            if "cannot be written" not in err:
                raise AssertionError(f"run on a full disk did not say the file cannot be written:\n{err}")
            sent = len(peer.posts(r.blog))
            if sent != 1:
                raise AssertionError(f"{sent} posts reached the blog while nothing could be recorded")
            r.check_stamps()

            r.complete()
            r.check_final()
            stored = sorted(p["address"] for p in peer.posts(r.blog))
            if stored != sorted(r.addresses):
                raise AssertionError(f"after the disk had room again the blog holds {stored}")
        except AssertionError as e:
            print(f"disk full: {e}", file=sys.stderr)
            print("0 passed, 1 failed")
            return 1
        finally:
            peer.stop()
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
