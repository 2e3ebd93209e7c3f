#!/usr/bin/env python3
"""A blog that misbehaves, on 127.0.0.1, for Quillmere's delivery tests (Python standard library).

It serves pages to post from and takes posts the way WordPress does, through REST
(POST/GET {blog}/wp-json/wp/v2/posts, and the ?rest_route= form) and XML-RPC (blogger.newPost,
wp.getPosts at {blog}/xmlrpc.php), for any blog path ending in "/blog" (so one peer can serve
many blogs: "/r1/blog", "/r2/blog", ...). Every post is recorded when it is stored, before any
answer is sent, so the record is the truth about what the blog holds.

Prints "PORT <n>" once listening; serves until killed.

Options
  --record FILE       append one JSON line per stored post: {"blog", "id", "address", "via"}
  --seed N            the faults' random generator (default 1)
  --fault-rate F      the share of posts answered with a fault (default 0: none)
  --faults LIST       comma-separated faults to draw from (default: all of FAULTS below)
  --fault NAME        answer every post with this fault (for one-case tests)
  --delay-max MS      a random delay of up to MS before every answer (default 0)
  --late-seconds S    how late a "late" answer comes (default 5)
  --page-faults       pages named "gone-*" answer 404 and "flaky-*" answer 503 every other time
  --hold-until FILE   every answer to a post waits until FILE exists (the post is stored first)

FAULTS (what the blog stores, then what it answers)
  late        stores it, answers after --late-seconds
  reset       stores it, then resets the connection without an answer
  reset-lost  reads the request, stores nothing, resets the connection
  busy        stores nothing, 503 with Retry-After: 1
  slow-down   stores nothing, 429 with Retry-After: 1
  html        stores nothing, 200 with a login page
  warning     stores it, 201 with a PHP warning before the JSON (REST), or before the XML
  trickle     stores it, 200 head then one byte a second
  error       stores it, then 500 with an HTML error page

Pages: GET {anything}/page/<name>.html gives a small page titled "Page <name>".
Search: GET .../wp/v2/posts?search=TEXT lists the stored posts whose content holds TEXT, with
content.raw; wp.getPosts lists the latest 100 posts of the blog with post_content escaped.
"""

import argparse
import html
import json
import os
import random
import re
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse
import xmlrpc.client
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FAULTS = ["late", "reset", "reset-lost", "busy", "slow-down", "html", "warning", "trickle", "error"]
STORES = {"late", "reset", "warning", "trickle", "error"}


class Blog:
    def __init__(self):
        self.posts = []  # dicts: id, content, link


class State:
    def __init__(self, opts):
        self.opts = opts
        self.lock = threading.Lock()
        self.random = random.Random(opts.seed)
        self.blogs = {}
        self.next_id = 1
        self.page_hits = {}

    def blog(self, path):
        with self.lock:
            return self.blogs.setdefault(path, Blog())

    def draw_fault(self):
        with self.lock:
            if self.opts.fault:
                return self.opts.fault
            if self.random.random() < self.opts.fault_rate:
                return self.random.choice(self.opts.faults)
            return None

    def draw_delay(self):
        with self.lock:
            return self.random.uniform(0, self.opts.delay_max / 1000.0) if self.opts.delay_max else 0

    def store(self, blog_path, content, via):
        address = ""
        m = re.search(r'href="([^"]*)"', content)
        if m:
            address = html.unescape(m.group(1))
        with self.lock:
            post_id = self.next_id
            self.next_id += 1
            post = {"id": post_id, "content": content, "link": f"http://blog.test{blog_path}/?p={post_id}"}
            self.blogs.setdefault(blog_path, Blog()).posts.append(post)
            if self.opts.record:
                with open(self.opts.record, "a", encoding="utf-8") as f:
                    f.write(json.dumps({"blog": blog_path, "id": post_id, "address": address, "via": via}) + "\n")
                    f.flush()
                    os.fsync(f.fileno())
        return post


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    @property
    def state(self):
        return self.server.state

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def answer(self, status, body, content_type="application/json; charset=UTF-8", headers=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def reset(self):
        # An abortive close: the client sees the connection reset, not an answer.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True
        try:
            self.connection.close()
        except OSError:
            pass

    def split(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        path = url.path
        route = None
        if "rest_route" in query:
            route = query["rest_route"][0]
            blog = path.rstrip("/")
        else:
            m = re.fullmatch(r"(.*/blog)/wp-json(/.*)", path)
            if m:
                blog, route = m.group(1), m.group(2)
            else:
                blog = path
        return blog, route, query

    # --- pages ---
    def do_GET(self):
        time.sleep(self.state.draw_delay())
        blog, route, query = self.split()
        if route is not None and re.fullmatch(r"/wp/v2/posts/?", route):
            return self.search(blog, query.get("search", [""])[0])
        m = re.search(r"/page/([^/]+)\.html$", urllib.parse.urlsplit(self.path).path)
        if not m:
            return self.answer(404, "not here", "text/plain")
        name = m.group(1)
        if self.state.opts.page_faults:
            if name.startswith("gone-"):
                return self.answer(404, "<html><body>Not Found</body></html>", "text/html")
            if name.startswith("flaky-"):
                with self.state.lock:
                    hits = self.state.page_hits.get(name, 0)
                    self.state.page_hits[name] = hits + 1
                if hits % 2 == 0:
                    return self.answer(503, "busy", "text/html", [("Retry-After", "1")])
        page = (f"<html><head><title>Page {name}</title><meta name=\"description\" content=\"About {name}\">"
                f"</head><body><p>The text of page {name}.</p></body></html>")
        self.answer(200, page, "text/html; charset=UTF-8")

    def search(self, blog, text):
        posts = self.state.blog(blog).posts
        with self.state.lock:
            found = [p for p in posts if text in p["content"]]
        out = [{"id": p["id"], "link": p["link"], "content": {"raw": p["content"], "rendered": p["content"]}}
               for p in found]
        self.answer(200, json.dumps(out))

    # --- posts ---
    def do_POST(self):
        data = self.body()
        blog, route, _ = self.split()
        if route is not None and re.fullmatch(r"/wp/v2/posts/?", route):
            return self.rest_post(blog, data)
        if blog.endswith("/xmlrpc.php"):
            return self.xmlrpc(blog[: -len("/xmlrpc.php")].rstrip("/"), data)
        self.answer(404, "not here", "text/plain")

    def faulty(self, fault, stored_answer):
        """Answers with `fault`; `stored_answer` gives the status and body of a normal answer."""
        opts = self.state.opts
        while opts.hold_until and not os.path.exists(opts.hold_until):
            time.sleep(0.02)
        if fault is None:
            return self.answer(*stored_answer)
        if fault == "late":
            time.sleep(opts.late_seconds)
            return self.answer(*stored_answer)
        if fault in ("reset", "reset-lost"):
            return self.reset()
        if fault == "busy":
            return self.answer(503, "<html>Service Unavailable</html>", "text/html", [("Retry-After", "1")])
        if fault == "slow-down":
            return self.answer(429, '{"code":"too_many_requests"}', headers=[("Retry-After", "1")])
        if fault == "html":
            return self.answer(200, "<html><body><form id=\"loginform\">Log in</form></body></html>", "text/html")
        if fault == "warning":
            status, body = stored_answer[0], stored_answer[1]
            return self.answer(status, "<br />\n<b>Warning</b>: Undefined index: x in /var/www/x.php on line 3<br />\n"
                               + body, *stored_answer[2:])
        if fault == "trickle":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            try:
                for _ in range(100000):
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
            self.close_connection = True
            return None
        if fault == "error":
            return self.answer(500, "<html><body>Internal Server Error</body></html>", "text/html")
        return self.answer(*stored_answer)

    def rest_post(self, blog, data):
        time.sleep(self.state.draw_delay())
        fault = self.state.draw_fault()
        try:
            post = json.loads(data.decode("utf-8"))
        except ValueError:
            return self.answer(400, '{"code":"rest_invalid_json","message":"Invalid JSON body passed."}')
        made = None
        if fault is None or fault in STORES:
            made = self.state.store(blog, post.get("content", ""), "rest")
        answer = (201, json.dumps({"id": made["id"], "link": made["link"]}) if made else "{}")
        self.faulty(fault, answer)

    def xmlrpc(self, blog, data):
        time.sleep(self.state.draw_delay())
        try:
            params, method = xmlrpc.client.loads(data)
        except Exception:  # noqa: BLE001 - any malformed request
            return self.answer(400, "bad request", "text/plain")
        if method == "wp.getPosts":
            posts = self.state.blog(blog).posts[-100:]
            with self.state.lock:
                listed = [{"post_id": str(p["id"]), "post_content": p["content"], "link": p["link"]}
                          for p in reversed(posts)]
            return self.answer(200, xmlrpc.client.dumps((listed,), methodresponse=True), "text/xml")
        if method != "blogger.newPost":
            return self.answer(200, xmlrpc.client.dumps(xmlrpc.client.Fault(-32601, "no such method"),
                                                        methodresponse=True), "text/xml")
        fault = self.state.draw_fault()
        made = None
        if fault is None or fault in STORES:
            made = self.state.store(blog, str(params[4]), "xmlrpc")
        answer = (200, xmlrpc.client.dumps((str(made["id"]) if made else "0",), methodresponse=True), "text/xml")
        self.faulty(fault, answer)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--record")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--fault-rate", type=float, default=0.0)
    ap.add_argument("--faults", default=",".join(FAULTS))
    ap.add_argument("--fault")
    ap.add_argument("--delay-max", type=float, default=0)
    ap.add_argument("--late-seconds", type=float, default=5)
    ap.add_argument("--page-faults", action="store_true")
    ap.add_argument("--hold-until")
    opts = ap.parse_args()
    opts.faults = [f for f in opts.faults.split(",") if f]
    server = Server(("127.0.0.1", 0), Handler)
    server.state = State(opts)
    print(f"PORT {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
