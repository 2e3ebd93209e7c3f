#!/usr/bin/env python3
"""A web site on 127.0.0.1 for Quillmere's harvest tests (Python standard library only).

Serves the files of a folder over HTTP/1.1 with keep-alive, on an ephemeral port; prints
"PORT <n>" as its first line once listening and serves until it is killed.

Usage: site_peer.py ROOT [--record FILE] [--gzip]

Besides the folder's files:
  /stall...    the request is read and never answered; the connection stays open
  /held/PATH   the answer to PATH, held back until a file named "release" exists in ROOT
  /endless...  a 200 answer whose body never ends: one byte every 50 ms, for ever
  /calendar/N  a crawler trap: a page linking to the months before and after, without end
  /gzip/PATH   the file PATH sent with Content-Encoding: gzip; 406 to a client that does not
               accept gzip
  /gzbomb?mb=N a gzip-encoded page of N MiB (default 64) that is a few KiB on the wire
  /bigsitemap.xml?n=N  a urlset of N entries (/p0.html ...), streamed
  X.gz         when only X exists: X compressed with gzip, as a file (no Content-Encoding)
  X.http       when it exists, the answer to X instead of X itself: a status line ("503 Busy"),
               header lines, an empty line and the body. A header "X-Times: N" serves it to the
               first N requests only, then X is served as usual.
With --gzip, every file goes out gzip-encoded to a client that accepts it.
With --record, the path of every request is appended to FILE (one a line) before it is answered.
"""

import argparse
import functools
import gzip
import http.server
import os
import sys
import threading
import time
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The head and the body go out in separate writes; with Nagle's algorithm the body would
    # wait for the client's delayed acknowledgement (about 40 ms per page).
    disable_nagle_algorithm = True
    record = None
    record_lock = threading.Lock()
    gzip_all = False
    times_served = {}
    bombs = {}

    def log_message(self, format, *args):  # quiet: the tests read the record instead
        pass

    def do_GET(self):
        if self.record:
            with self.record_lock, open(self.record, "a", encoding="latin-1") as f:
                f.write(self.path + "\n")
        if self.path.startswith("/held/"):
            release = os.path.join(self.directory, "release")
            while not os.path.exists(release):
                time.sleep(0.02)
            self.path = self.path[len("/held"):]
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
        path = urllib.parse.urlsplit(self.path).path
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        accepts_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        if self.serve_answer_file(path):
            return
        if path.startswith("/calendar/"):
            try:
                month = int(path[len("/calendar/"):])
            except ValueError:
                month = 0
            body = ('<html><body><a href="%d">earlier</a> <a href="%d">later</a></body></html>'
                    % (month - 1, month + 1)).encode()
            return self.send_body(200, body, "text/html")
        if path.startswith("/gzip/"):
            if not accepts_gzip:
                return self.send_body(406, b"gzip only", "text/plain")
            data = self.read_file(path[len("/gzip"):])
            if data is None:
                return self.send_body(404, b"missing", "text/plain")
            return self.send_body(200, gzip.compress(data), "text/html", {"Content-Encoding": "gzip"})
        if path == "/gzbomb":
            mb = int(query.get("mb", ["64"])[0])
            with self.record_lock:
                if mb not in self.bombs:
                    self.bombs[mb] = gzip.compress(b"<html>" + b" " * (mb << 20), 9)
            return self.send_body(200, self.bombs[mb], "text/html", {"Content-Encoding": "gzip"})
        if path == "/bigsitemap.xml":
            return self.send_big_sitemap(int(query.get("n", ["1000000"])[0]))
        if self.gzip_all and accepts_gzip:
            local = self.local(path)
            if os.path.isdir(local):
                local = os.path.join(local, "index.html")
            try:
                with open(local, "rb") as f:
                    data = f.read()
                return self.send_body(200, gzip.compress(data, 6), self.guess_type(local),
                                      {"Content-Encoding": "gzip"})
            except OSError:
                pass
        if path.endswith(".gz") and self.read_file(path) is None:
            data = self.read_file(path[:-3])
            if data is not None:
                return self.send_body(200, gzip.compress(data), "application/gzip")
        super().do_GET()

    def local(self, path):
        return os.path.join(self.directory, urllib.parse.unquote(path).lstrip("/"))

    def read_file(self, path):
        try:
            with open(self.local(path), "rb") as f:
                return f.read()
        except OSError:
            return None

    def send_body(self, status, body, content_type, headers=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass

    def serve_answer_file(self, path):
        answer = self.read_file(path + ".http")
        if answer is None:
            return False
        head, _, body = answer.partition(b"\n\n")
        lines = head.decode("latin-1").split("\n")
        status = lines[0].split(" ", 1)
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip()] = value.strip()
        times = headers.pop("X-Times", None)
        if times is not None:
            with self.record_lock:
                served = self.times_served.get(path, 0)
                if served >= int(times):
                    return False
                self.times_served[path] = served + 1
        self.send_response(int(status[0]), status[1] if len(status) > 1 else None)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        return True

    def send_big_sitemap(self, n):
        self.send_response(200)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Connection", "close")
        self.end_headers()
        base = "http://%s" % self.headers.get("Host", "127.0.0.1")
        self.close_connection = True
        try:
            self.wfile.write(b'<?xml version="1.0" encoding="UTF-8"?>\n'
                             b'<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">\n')
            step = 10000
            for start in range(0, n, step):
                chunk = "".join("<url><loc>%s/p%d.html</loc></url>\n" % (base, i)
                                for i in range(start, min(n, start + step)))
                self.wfile.write(chunk.encode())
            self.wfile.write(b"</urlset>\n")
        except OSError:
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--record")
    parser.add_argument("--gzip", action="store_true")
    args = parser.parse_args()
    Handler.record = args.record
    Handler.gzip_all = args.gzip
    server = Server(("127.0.0.1", 0), functools.partial(Handler, directory=args.root))
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
