#!/usr/bin/env python3
"""Checks the recording peer (tests/peers/xmlrpc_peer.py) that the posting tests rely on."""
import base64
import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers", "xmlrpc_peer.py")


class Peer:
    def __init__(self, folder, *args):
        self.log = os.path.join(folder, "requests-%d.jsonl" % len(os.listdir(folder)))
        self.proc = subprocess.Popen([sys.executable, "-u", PEER, *args, self.log],
                                     stdout=subprocess.PIPE, text=True)
        first = self.proc.stdout.readline()
        assert first.startswith("PORT "), first
        self.port = int(first.split()[1])

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)
        self.proc.stdout.close()

    def request(self, method, target, body=None, headers=None, timeout=30):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            conn.request(method, target, body=body, headers=headers or {})
            resp = conn.getresponse()
            return resp.status, resp.getheaders(), resp.read()
        finally:
            conn.close()

    def rpc(self, method, extra=b"", **kwargs):
        body = b'<?xml version="1.0"?>\n<methodCall>\n<methodName>' + method.encode() + \
               b"</methodName>\n<params>\n" + extra + b"</params>\n</methodCall>"
        return self.request("POST", "/xmlrpc.php", body, {"Content-Type": "text/xml"}, **kwargs)

    def records(self):
        with open(self.log, "rb") as f:
            return [json.loads(line) for line in f]


class PeerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quillmere-peer-")
        self.peers = []

    def tearDown(self):
        for peer in self.peers:
            peer.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, *args):
        peer = Peer(self.folder, *args)
        self.peers.append(peer)
        return peer

    def test_records_exact_bytes_and_answers_like_wordpress(self):
        peer = self.start()
        odd = b"caf\xe9 \x00 line\r\nnext\rend &amp; <b>"
        status, _, answer = peer.rpc("blogger.newPost", b"<param><value><string>" + odd + b"</string></value></param>\n",
                                     timeout=30)
        self.assertEqual(status, 200)
        self.assertIn(b"\n      <int>42</int>\n", answer)
        self.assertNotIn(b"\r", answer)
        _, _, answer = peer.rpc("blogger.newPost")
        self.assertIn(b"<int>43</int>", answer)
        status, _, answer = peer.request("POST", "/xmlrpc.php", b"<methodCall><methodName>mt.setPostCategories"
                                         b"</methodName></methodCall>", {"Host": "blog.example.com"})
        self.assertEqual((status, b"<boolean>1</boolean>" in answer), (200, True))

        first, _, third = peer.records()
        self.assertEqual([first["seq"], third["seq"]], [0, 2])
        self.assertEqual(first["method"], "POST")
        self.assertEqual(first["path"], "/xmlrpc.php")
        self.assertEqual(first["rpc"], "blogger.newPost")
        self.assertEqual(first["host"], "127.0.0.1:%d" % peer.port)
        self.assertIn(["Content-Type", "text/xml"], first["headers"])
        body = base64.b64decode(first["body_b64"])
        self.assertIn(odd, body)
        self.assertEqual(first["body"].encode("latin-1"), body)
        self.assertEqual(third["host"], "blog.example.com")

        # The reading commands give the exact bytes to tests in other languages.
        shown = subprocess.run([sys.executable, PEER, "show", peer.log, "0", "body"], stdout=subprocess.PIPE)
        self.assertEqual(shown.stdout, body)
        shown = subprocess.run([sys.executable, PEER, "show", peer.log, "2", "host"], stdout=subprocess.PIPE)
        self.assertEqual(shown.stdout, b"blog.example.com")
        counted = subprocess.run([sys.executable, PEER, "count", peer.log], stdout=subprocess.PIPE, text=True)
        self.assertEqual(counted.stdout.strip(), "3")

    def test_pings_and_static_pages(self):
        pages = os.path.join(self.folder, "pages")
        os.makedirs(pages)
        page = b"<html><title>T\xe9</title>\r\n\x00</html>"
        with open(os.path.join(pages, "page.html"), "wb") as f:
            f.write(page)
        with open(os.path.join(self.folder, "secret.html"), "wb") as f:
            f.write(b"outside")
        peer = self.start("--static", pages)

        status, _, answer = peer.request("POST", "/RPC2", b"<methodCall><methodName>weblogUpdates.ping</methodName>"
                                         b"<params><param><value>T</value></param></params></methodCall>")
        self.assertEqual(status, 200)
        self.assertIn(b"<name>flerror</name><value><boolean>0</boolean>", answer)
        self.assertIn(b"Thanks for the ping.", answer)
        self.assertEqual(peer.request("GET", "/rss/ping?u=http://blog.example/a%20b")[::2],
                         (200, b"Thanks for the ping."))
        self.assertEqual(peer.request("GET", "/page.html")[::2], (200, page))
        self.assertEqual(peer.request("GET", "/../secret.html")[::2], (200, b"Thanks for the ping."))
        status, _, answer = peer.rpc("blogger.deletePost")
        self.assertIn(b"requested method blogger.deletePost does not exist", answer)

        records = peer.records()
        self.assertEqual(records[0]["path"], "/RPC2")
        self.assertEqual(records[1]["method"], "GET")
        self.assertEqual(records[1]["target"], "/rss/ping?u=http://blog.example/a%20b")
        self.assertEqual(records[1]["path"], "/rss/ping")
        self.assertEqual(records[1]["query"], "u=http://blog.example/a%20b")
        self.assertEqual(records[1]["body_b64"], "")

    def test_rules(self):
        peer = self.start("--rule", "blogger.newPost=fault:1", "--rule", "/RPC2=500", "--rule", "/gone=301",
                          "--rule", "mt.setPostCategories=empty", "--rule", "weblogUpdates.ping=invalid",
                          "--huge-bytes", "100000")
        cases = [  # (request, expected status, check on the body)
            (lambda: peer.rpc("blogger.newPost"), 200, lambda b: b"<int>403</int>" in b and b"<fault>" in b),
            (lambda: peer.rpc("blogger.newPost"), 200, lambda b: b"<int>42</int>" in b),
            (lambda: peer.request("POST", "/RPC2", b"x"), 500, lambda b: b"500" in b),
            (lambda: peer.request("GET", "/gone?x=1"), 301, lambda b: True),
            (lambda: peer.rpc("mt.setPostCategories"), 200, lambda b: b == b""),
            (lambda: peer.request("POST", "/xmlrpc.php", b"<methodName>weblogUpdates.ping</methodName>"),
             200, lambda b: b.startswith(b"<?xml") and b.endswith(b"<")),
        ]
        for index, (send, want_status, check) in enumerate(cases):
            with self.subTest(case=index):
                status, headers, body = send()
                self.assertEqual(status, want_status)
                self.assertTrue(check(body), body[:200])
                if status == 301:
                    self.assertIn(("Location", "http://127.0.0.1:%d/moved" % peer.port), headers)

        # Rules changed while running; a method rule wins over a path rule.
        for rule in (b"blogger.newPost=crlf", b"/xmlrpc.php=huge", b"/stall=stall", b"/cut=close"):
            self.assertEqual(peer.request("POST", "/__peer/rule", rule)[::2], (200, b"ok"))
        self.assertEqual(peer.request("POST", "/__peer/rule", b"x=nonsense")[0], 400)
        _, _, body = peer.rpc("blogger.newPost")
        self.assertIn(b"\r\n<string>43</string>\r\n", body)
        self.assertNotIn(b" ", body.replace(b'<?xml version="1.0" encoding="UTF-8"?>', b""))
        _, _, body = peer.rpc("anything.else")
        self.assertEqual(len(body), 100000)
        self.assertTrue(body.endswith(b"</methodResponse>\n"))
        with self.assertRaises(http.client.IncompleteRead):
            peer.request("GET", "/cut")
        with self.assertRaises(socket.timeout):
            peer.request("GET", "/stall", timeout=2)
        self.assertEqual([r["action"] for r in peer.records()],
                         ["fault", "ok", "500", "301", "empty", "invalid", "crlf", "huge", "close", "stall"])

    def test_chunked_requests_and_answers(self):
        peer = self.start("--chunked")
        with socket.create_connection(("127.0.0.1", peer.port), timeout=30) as sock:
            sock.sendall(b"POST /xmlrpc.php HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
                         b"5\r\n<meth\r\n24\r\nodName>blogger.newPost</methodName>\n\r\n0\r\n\r\n")
            answer = b""
            while not answer.endswith(b"0\r\n\r\n"):
                data = sock.recv(65536)
                if not data:
                    break
                answer += data
        self.assertIn(b"Transfer-Encoding: chunked", answer)
        self.assertNotIn(b"Content-Length", answer)
        self.assertIn(b"<int>42</int>", answer)
        # libcurl asks before it sends a large body.
        body = b"<methodName>mt.setPostCategories</methodName>" + b"x" * 2000000
        with socket.create_connection(("127.0.0.1", peer.port), timeout=30) as sock:
            sock.sendall(b"POST /xmlrpc.php HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n"
                         b"Content-Length: %d\r\n\r\n" % len(body))
            self.assertTrue(sock.recv(100).startswith(b"HTTP/1.1 100 Continue\r\n"))
            sock.sendall(body)
            answer = b""
            while not answer.endswith(b"0\r\n\r\n"):
                data = sock.recv(65536)
                if not data:
                    break
                answer += data
        self.assertIn(b"<boolean>1</boolean>", answer)
        record, second = peer.records()
        self.assertEqual(base64.b64decode(second["body_b64"]), body)
        self.assertTrue(record["chunked"])
        self.assertEqual(record["body"], "<methodName>blogger.newPost</methodName>\n")
        self.assertEqual(record["rpc"], "blogger.newPost")


if __name__ == "__main__":
    unittest.main()
