#!/usr/bin/env python3
"""A web site on 127.0.0.1 for Quillmere's harvest tests (Python standard library only).

Serves the files of a folder over HTTP/1.1 with keep-alive, on an ephemeral port; prints
"PORT <n>" as its first line once listening and serves until it is killed.

Usage: site_peer.py ROOT [--record FILE]

Besides the folder's files:
  /stall...    the request is read and never answered; the connection stays open
  /endless...  a 200 answer whose body never ends: one byte every 50 ms, for ever
With --record, the path of every request is appended to FILE (one a line) before it is answered.
"""

import argparse
import functools
import http.server
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The head and the body go out in separate writes; with Nagle's algorithm the body would
    # wait for the client's delayed acknowledgement (about 40 ms per page).
    disable_nagle_algorithm = True
    record = None
    record_lock = threading.Lock()

    def log_message(self, format, *args):  # quiet: the tests read the record instead
        pass

    def do_GET(self):
        if self.record:
            with self.record_lock, open(self.record, "a", encoding="latin-1") as f:
                f.write(self.path + "\n")
        if self.path.startswith("/stall"):
            threading.Event().wait()
            return
        if self.path.startswith("/endless"):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"<")
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                return
        super().do_GET()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--record")
    args = parser.parse_args()
    Handler.record = args.record
    server = Server(("127.0.0.1", 0), functools.partial(Handler, directory=args.root))
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
