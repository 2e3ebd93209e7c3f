#!/usr/bin/env python3
"""A site of feeds on 127.0.0.1 for Quillmere's feed tests (Python standard library only).

Prints "PORT <n>" once listening and serves until it is killed.

Usage: feed_peer.py [--feeds N]

  /rss.xml /rss091.xml /rdf.xml /atom.xml /feed.json  three items each, in that format, with an
               ETag and a Last-Modified; a conditional GET that matches gets 304
  /rewrite.xml an RSS feed whose guids change at every request (the links stay)
  /dupes.xml   three items, two of them under one guid, and one link twice
  /gzip.xml    /rss.xml sent with Content-Encoding: gzip
  /moved.xml   301 to /rss.xml;  /moved308.xml  308 to /atom.xml
  /found.xml   302 to /feed.json;  /chain.xml  301 to /found.xml (a move for good only half way)
  /rss/N.html  (and the other items' addresses) a page of the item, with its title and description
  /busy.xml    429 with Retry-After: 120
  /broken.xml  malformed XML
  /bomb.xml    an entity bomb;  /xxe.xml  an external entity naming /secret
  /big.xml?mb=N an RSS feed of N MiB (default 100), streamed without being held
  /page.html   an HTML page naming /rss.xml and /feed.json as its feeds
  /bare.html   an HTML page naming no feed (the common paths are tried)
  /private/x.xml  a feed robots.txt disallows
  /f/N.xml     N = 0..feeds-1: small RSS feeds of their own (for many subscriptions)
  /stats       per path: "full", "conditional" and "304" counts, as JSON
"""

import argparse
import gzip
import http.server
import json
import sys
import threading

ETAG = '"v1"'
MODIFIED = "Tue, 01 Dec 2026 10:00:00 GMT"


def rss(base, prefix, guid_suffix=""):
    items = "".join(
        f"<item><title>Post {i}</title><link>{base}/{prefix}/{i}.html</link>"
        f"<guid isPermaLink=\"false\">{prefix}-{i}{guid_suffix}</guid>"
        f"<description>Summary {i}</description></item>"
        for i in range(3))
    return f'<?xml version="1.0"?><rss version="2.0"><channel><title>{prefix}</title>{items}</channel></rss>'


def feeds(base):
    return {
        "/rss.xml": ("application/rss+xml", rss(base, "rss")),
        "/rss091.xml": ("application/rss+xml",
                        '<?xml version="1.0"?><!DOCTYPE rss PUBLIC "-//Netscape Communications//DTD RSS 0.91//EN" '
                        '"http://my.netscape.com/publish/formats/rss-0.91.dtd"><rss version="0.91"><channel>'
                        '<title>Old</title>'
                        + "".join(f"<item><title>Old {i}</title><link>{base}/old/{i}.html</link></item>" for i in range(3))
                        + "</channel></rss>"),
        "/rdf.xml": ("application/rdf+xml",
                     '<?xml version="1.0"?><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
                     'xmlns="http://purl.org/rss/1.0/"><channel rdf:about="x"><title>RDF</title></channel>'
                     + "".join(f'<item rdf:about="{base}/rdf/{i}.html"><title>R {i}</title>'
                               f'<link>{base}/rdf/{i}.html</link></item>' for i in range(3))
                     + "</rdf:RDF>"),
        "/atom.xml": ("application/atom+xml",
                      '<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom" xml:base="' + base + '/atom/">'
                      '<title>Atom</title>'
                      + "".join(f'<entry><id>urn:atom:{i}</id><title>A {i}</title><link href="{i}.html"/>'
                                f'<content type="html">&lt;p&gt;Body {i}&lt;/p&gt;</content></entry>' for i in range(3))
                      + "</feed>"),
        "/feed.json": ("application/feed+json", json.dumps({
            "version": "https://jsonfeed.org/version/1.1", "title": "JSON",
            "items": [{"id": f"j{i}", "url": f"{base}/json/{i}.html", "content_html": f"<p>J {i}</p>"}
                      for i in range(3)]})),
    }


BOMB = ('<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa">'
        + "".join(f'<!ENTITY {chr(98 + k)} "' + ("&" + chr(97 + k) + ";") * 10 + '">' for k in range(9))
        + ']><rss version="2.0"><channel><item><title>&j;</title><link>http://x/</link></item></channel></rss>')


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    counts = {}
    lock = threading.Lock()
    rewrites = 0
    feed_count = 0

    def log_message(self, format, *args):
        pass

    def count(self, key):
        path = self.path.split("?")[0]
        with self.lock:
            self.counts.setdefault(path, {"full": 0, "conditional": 0, "304": 0})[key] += 1

    def send(self, status, body=b"", ctype="text/plain", headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        base = "http://" + self.headers.get("Host", "127.0.0.1")
        path = self.path.split("?")[0]
        conditional = self.headers.get("If-None-Match") or self.headers.get("If-Modified-Since")
        if path != "/stats":
            self.count("conditional" if conditional else "full")
        table = feeds(base)
        if path.startswith("/f/") and path.endswith(".xml"):
            n = path[3:-4]
            if n.isdigit() and int(n) < self.feed_count:
                table[path] = ("application/rss+xml", rss(base, "f" + n))
        if path in table:
            if self.headers.get("If-None-Match") == ETAG or self.headers.get("If-Modified-Since") == MODIFIED:
                self.count("304")
                self.send_response(304)
                self.send_header("ETag", ETAG)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            ctype, body = table[path]
            return self.send(200, body, ctype, [("ETag", ETAG), ("Last-Modified", MODIFIED)])
        if path == "/stats":
            with self.lock:
                return self.send(200, json.dumps(self.counts), "application/json")
        if path == "/robots.txt":
            return self.send(200, "User-agent: *\nDisallow: /private/\n")
        if path == "/rewrite.xml":
            with self.lock:
                Handler.rewrites += 1
                n = Handler.rewrites
            return self.send(200, rss(base, "rewrite", f"-v{n}"), "application/rss+xml")
        if path == "/dupes.xml":
            items = "".join(f"<item><link>{base}/dupes/{link}</link><guid>{guid}</guid></item>"
                            for link, guid in (("a", "same"), ("b", "same"), ("c", "other"), ("c#again", "third")))
            return self.send(200, f'<rss version="2.0"><channel>{items}</channel></rss>', "application/rss+xml")
        if path == "/gzip.xml":
            return self.send(200, gzip.compress(rss(base, "gz").encode()), "application/rss+xml",
                             [("Content-Encoding", "gzip")])
        if path == "/moved.xml":
            return self.send(301, "", headers=[("Location", "/rss.xml")])
        redirects = {"/moved308.xml": (308, "/atom.xml"), "/found.xml": (302, "/feed.json"),
                     "/chain.xml": (301, "/found.xml")}
        if path in redirects:
            status, target = redirects[path]
            return self.send(status, "", headers=[("Location", target)])
        parts = path.split("/")
        if len(parts) == 3 and parts[1] in ("rss", "old", "rdf", "atom", "json", "gz") and parts[2].endswith(".html"):
            return self.send(200, f'<html><head><title>Page {path}</title><meta name="description" '
                             f'content="About {path}"></head><body>Text of {path}</body></html>', "text/html")
        if path == "/busy.xml":
            return self.send(429, "slow down", headers=[("Retry-After", "120")])
        if path == "/broken.xml":
            return self.send(200, '<?xml version="1.0"?><rss version="2.0"><channel><item><title>x</item>',
                             "application/rss+xml")
        if path == "/bomb.xml":
            return self.send(200, BOMB, "application/rss+xml")
        if path == "/xxe.xml":
            return self.send(200, '<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY x SYSTEM "' + base + '/secret">]>'
                             '<rss version="2.0"><channel><item><title>&x;</title><link>http://x/</link></item>'
                             '</channel></rss>', "application/rss+xml")
        if path == "/page.html":
            return self.send(200, '<!DOCTYPE html><html><head><title>Blog</title>'
                             '<link rel="alternate" type="application/rss+xml" href="/rss.xml">'
                             '<link rel="Alternate" type="application/feed+json" href="feed.json">'
                             '<link rel="stylesheet" type="text/css" href="/s.css"></head><body>Hi</body></html>',
                             "text/html")
        if path == "/bare.html":
            return self.send(200, "<!DOCTYPE html><html><body>No feeds named here</body></html>", "text/html")
        if path == "/big.xml":
            mb = 100
            if "mb=" in self.path:
                mb = int(self.path.split("mb=")[1])
            head = b'<?xml version="1.0"?><rss version="2.0"><channel><title>big</title>'
            chunk = b"".join(b"<item><title>Big</title><link>" + base.encode() + b"/big/%d.html</link></item>" % i
                             for i in range(100))
            count = (mb << 20) // len(chunk)
            self.send_response(200)
            self.send_header("Content-Type", "application/rss+xml")
            self.send_header("Content-Length", str(len(head) + count * len(chunk) + len(b"</channel></rss>")))
            self.end_headers()
            try:
                self.wfile.write(head)
                for _ in range(count):
                    self.wfile.write(chunk)
                self.wfile.write(b"</channel></rss>")
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        return self.send(404, "not found")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--feeds", type=int, default=0)
    args = parser.parse_args()
    Handler.feed_count = args.feeds
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
