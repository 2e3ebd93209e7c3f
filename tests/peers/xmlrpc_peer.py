#!/usr/bin/env python3
"""A recording XML-RPC and HTTP peer on 127.0.0.1 for the posting tests (standard library only).

Serve:
    xmlrpc_peer.py [options] LOG_FILE

    Listens on an ephemeral port of 127.0.0.1, prints "PORT <n>" as its first line once it
    listens, and runs until killed (SIGTERM or SIGINT end it at once).

    Every request is appended to LOG_FILE before it is answered, as one JSON object per line:
        seq        0, 1, 2, ... in arrival order
        method     "POST", "GET", ...
        target     the request target exactly as sent ("/rss/ping?u=http://a/b")
        path       the target without its query; query: the part after "?" ("" if none)
        version    "HTTP/1.1"
        host       the Host header (null when none was sent)
        headers    [[name, value], ...] in the order sent
        body_b64   the exact body bytes, base64 (a chunked body is recorded de-chunked)
        body       the same bytes as text, one character per byte (JSON escapes the rest)
        chunked    whether the body came chunked
        rpc        the XML-RPC methodName of a POST body ("" when there is none)
        action     what the peer answered with (see ACTION below)
    So a test that got its answer finds the request in the file already.

    Options:
      --rule WHAT=ACTION[:COUNT]  answer requests matching WHAT with ACTION (repeatable; the
                                  last rule given for a WHAT wins). WHAT is an XML-RPC method
                                  name (blogger.newPost), a path starting with "/" (matched
                                  without the query: /rss/ping, /page.html), or "*" (anything).
                                  A method rule is looked at before a path rule, and both before
                                  "*". With :COUNT the rule answers the first COUNT matching
                                  requests only, and the peer answers as before after that.
      --static DIR                GET requests for files under DIR get the file's bytes (pages to
                                  be posted); a path rule for the same path comes first. A file
                                  X.headers beside X adds its "Name: value" lines to X's answer.
      --post-id N                 the first post id blogger.newPost answers (default 42); each
                                  newPost answered "ok" or "crlf" takes the next id.
      --chunked                   send "ok" XML-RPC answers chunked without Content-Length, as
                                  WordPress behind nginx does.
      --huge-bytes N              size of the "huge" answer (default 52428800, 50 MB).
      --stall-seconds S           how long "stall" keeps silent and "slow" waits (default 3600).

    ACTION:
      ok        the normal answer (below)
      crlf      the normal answer written with CR LF line ends and no indentation; the post id of
                blogger.newPost then comes as <string>N</string>
      fault     HTTP 200 with an XML-RPC fault (faultCode 403, "Incorrect username or password.")
      NNN       that HTTP status (e.g. 500, 404, 301) with a short HTML body; a 3xx answer
                carries "Location: http://127.0.0.1:<port>/moved"
      empty     HTTP 200 with an empty body (Content-Length: 0)
      invalid   HTTP 200, text/xml, with a body that is not well-formed XML
      stall     records the request and then sends nothing until --stall-seconds pass
      slow      records the request and sends the normal answer once --stall-seconds passed
      close     sends the status line, headers announcing 1000 bytes and 20 of them, then
                closes the connection
      huge      HTTP 200 with a well-formed string answer of --huge-bytes bytes

    Normal answers (written as WordPress 6.1 writes them: LF line ends, indented):
      blogger.newPost        <int>N</int> on a line of its own, N the next post id
      mt.setPostCategories   <boolean>1</boolean>
      weblogUpdates.ping     a struct with flerror 0 and message "Thanks for the ping."
      another method         fault -32601 "server error. requested method M does not exist."
      a POST without a methodName   fault -32700 "parse error. not well formed"
      GET                    the static file, or else 200 text/plain "Thanks for the ping."

    Rules can also be changed while the peer runs: POST /__peer/rule with the body
    "WHAT=ACTION[:COUNT]" (such requests are not recorded and answer 200 "ok").

Read a log (for tests in any language):
    xmlrpc_peer.py count LOG_FILE             prints the number of recorded requests
    xmlrpc_peer.py show LOG_FILE SEQ FIELD    writes one field of request SEQ to standard output
                                              as it is, with no line feed added; FIELD "body"
                                              gives the exact body bytes
"""
import base64
import json
import os
import re
import signal
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PING_TEXT = b"Thanks for the ping."
XML_HEAD = '<?xml version="1.0" encoding="UTF-8"?>\n'


def value_response(value_lines):
    """A methodResponse laid out as WordPress lays it out."""
    return (XML_HEAD + "<methodResponse>\n  <params>\n    <param>\n      <value>\n"
            + "".join("      " + line + "\n" for line in value_lines)
            + "      </value>\n    </param>\n  </params>\n</methodResponse>\n")


def fault_response(code, text):
    return (XML_HEAD + "<methodResponse>\n  <fault>\n    <value>\n      <struct>\n"
            "        <member>\n          <name>faultCode</name>\n"
            "          <value><int>%d</int></value>\n        </member>\n"
            "        <member>\n          <name>faultString</name>\n"
            "          <value><string>%s</string></value>\n        </member>\n"
            "      </struct>\n    </value>\n  </fault>\n</methodResponse>\n") % (code, text)


def compact_crlf(text):
    return "".join(line.strip() + "\r\n" for line in text.splitlines())


class Rules:
    def __init__(self):
        self.lock = threading.Lock()
        self.rules = {}  # what -> [action, remaining or None]

    def add(self, text):
        what, sep, action = text.partition("=")
        if not sep or not what or not action:
            raise ValueError("a rule is WHAT=ACTION[:COUNT]: %r" % text)
        count = None
        if ":" in action:
            action, count_text = action.rsplit(":", 1)
            count = int(count_text)
        if action not in ACTIONS and not re.fullmatch(r"[1-5]\d\d", action):
            raise ValueError("unknown action %r" % action)
        with self.lock:
            self.rules[what] = [action, count]

    def take(self, rpc, path):
        with self.lock:
            for what in (rpc, path, "*"):
                if not what or what not in self.rules:
                    continue
                rule = self.rules[what]
                action = rule[0]
                if rule[1] is not None:
                    rule[1] -= 1
                    if rule[1] <= 0:
                        del self.rules[what]
                return action
        return "ok"


ACTIONS = {"ok", "crlf", "fault", "empty", "invalid", "stall", "slow", "close", "huge"}


class Peer:
    def __init__(self, log_path, static_dir, post_id, chunked, huge_bytes, stall_seconds):
        self.log = open(log_path, "ab")
        self.log_lock = threading.Lock()
        self.seq = 0
        self.static_dir = os.path.realpath(static_dir) if static_dir else None
        self.next_post_id = post_id
        self.chunked = chunked
        self.huge_bytes = huge_bytes
        self.stall_seconds = stall_seconds
        self.rules = Rules()
        self.port = 0

    def record(self, entry):
        with self.log_lock:
            entry["seq"] = self.seq
            self.seq += 1
            self.log.write(json.dumps(entry).encode("ascii") + b"\n")
            self.log.flush()

    def take_post_id(self):
        with self.log_lock:
            post_id = self.next_post_id
            self.next_post_id += 1
            return post_id


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuillmerePeer/1.0"
    peer = None  # set in main

    def log_message(self, *args):
        pass

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            body = b""
            while True:
                size_line = self.rfile.readline()
                size = int(size_line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body, True
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return (self.rfile.read(length) if length > 0 else b""), False

    def handle_any(self):
        body, chunked = self.read_body()
        target = self.path
        path, _, query = target.partition("?")
        if self.command == "POST" and path == "/__peer/rule":
            try:
                self.peer.rules.add(body.decode("latin-1").strip())
                self.send_bytes(200, b"ok", "text/plain")
            except ValueError as error:
                self.send_bytes(400, str(error).encode(), "text/plain")
            return
        rpc = ""
        if self.command == "POST":
            match = re.search(rb"<methodName>\s*([^<\s]*)\s*</methodName>", body)
            rpc = match.group(1).decode("latin-1") if match else ""
        action = self.peer.rules.take(rpc, path)
        self.peer.record({
            "method": self.command, "target": target, "path": path, "query": query,
            "version": self.request_version, "host": self.headers.get("Host"),
            "headers": [[k, v] for k, v in self.headers.items()],
            "body_b64": base64.b64encode(body).decode("ascii"), "body": body.decode("latin-1"),
            "chunked": chunked, "rpc": rpc, "action": action,
        })
        self.answer(action, rpc, path)

    do_POST = handle_any
    do_GET = handle_any
    do_PUT = handle_any
    do_DELETE = handle_any

    def send_bytes(self, status, data, content_type, extra=(), chunked=False):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in extra:
            self.send_header(name, value)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if data:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        self.wfile.flush()

    def normal_answer(self, rpc):
        if self.command != "POST":
            return None
        if rpc == "blogger.newPost":
            return value_response(["<int>%d</int>" % self.peer.take_post_id()])
        if rpc == "mt.setPostCategories":
            return value_response(["<boolean>1</boolean>"])
        if rpc == "weblogUpdates.ping":
            return value_response([
                "<struct>",
                "  <member><name>flerror</name><value><boolean>0</boolean></value></member>",
                "  <member><name>message</name><value><string>Thanks for the ping.</string></value></member>",
                "</struct>"])
        if not rpc:
            return fault_response(-32700, "parse error. not well formed")
        return fault_response(-32601, "server error. requested method %s does not exist." % rpc)

    def static_file(self, path):
        if not self.peer.static_dir:
            return None
        relative = urllib.parse.unquote(path).lstrip("/")
        full = os.path.realpath(os.path.join(self.peer.static_dir, relative))
        if not full.startswith(self.peer.static_dir + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def answer(self, action, rpc, path):
        xml = "text/xml; charset=UTF-8"
        if action == "slow":
            time.sleep(self.peer.stall_seconds)
            action = "ok"
        if action in ("ok", "crlf"):
            text = self.normal_answer(rpc)
            if text is None:
                page = self.static_file(path)
                if page is not None:
                    kind = "text/html" if re.search(r"\.(html?|php|asp)$", path) else "application/octet-stream"
                    extra = self.static_file(path + ".headers") or b""
                    headers = [tuple(part.strip() for part in line.split(":", 1))
                               for line in extra.decode("latin-1").splitlines() if ":" in line]
                    self.send_bytes(200, page, kind, headers)
                else:
                    self.send_bytes(200, PING_TEXT, "text/plain")
                return
            if action == "crlf":
                text = compact_crlf(text.replace("<int>", "<string>").replace("</int>", "</string>")
                                    if rpc == "blogger.newPost" else text)
            self.send_bytes(200, text.encode("utf-8"), xml, chunked=self.peer.chunked)
        elif action == "fault":
            self.send_bytes(200, fault_response(403, "Incorrect username or password.").encode(), xml)
        elif re.fullmatch(r"\d\d\d", action):
            status = int(action)
            extra = [("Location", "http://127.0.0.1:%d/moved" % self.peer.port)] if 300 <= status < 400 else []
            self.send_bytes(status, b"<html><body><h1>%d</h1></body></html>" % status, "text/html", extra)
        elif action == "empty":
            self.send_bytes(200, b"", xml)
        elif action == "invalid":
            self.send_bytes(200, b"<?xml version=\"1.0\"?>\n<methodResponse><params><param><value>"
                                 b"<int>7</int></value></par\x00am>&broken;<", xml)
        elif action == "stall":
            time.sleep(self.peer.stall_seconds)
            self.close_connection = True
        elif action == "close":
            self.send_response(200)
            self.send_header("Content-Type", xml)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b'<?xml version="1.0"?>'[:20])
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        elif action == "huge":
            head = (XML_HEAD + "<methodResponse><params><param><value><string>").encode()
            tail = b"</string></value></param></params></methodResponse>\n"
            filler = max(0, self.peer.huge_bytes - len(head) - len(tail))
            self.send_response(200)
            self.send_header("Content-Type", xml)
            self.send_header("Content-Length", str(len(head) + filler + len(tail)))
            self.end_headers()
            self.wfile.write(head)
            block = b"x" * 65536
            while filler > 0:
                piece = block[:min(filler, len(block))]
                self.wfile.write(piece)
                filler -= len(piece)
            self.wfile.write(tail)
            self.wfile.flush()


def read_log(path):
    with open(path, "rb") as f:
        return [json.loads(line) for line in f if line.strip()]


def show(argv):
    if len(argv) == 2 and argv[0] == "count":
        print(len(read_log(argv[1])))
        return 0
    if len(argv) == 4 and argv[0] == "show":
        entries = read_log(argv[1])
        entry = entries[int(argv[2])]
        field = argv[3]
        if field == "body":
            data = base64.b64decode(entry["body_b64"])
        else:
            value = entry[field]
            data = (value if isinstance(value, str) else json.dumps(value)).encode("latin-1")
        sys.stdout.buffer.write(data)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


def main(argv):
    if argv and argv[0] in ("count", "show"):
        return show(argv)
    log_path, static_dir, rules = None, None, []
    post_id, chunked, huge_bytes, stall_seconds = 42, False, 50 * 1024 * 1024, 3600.0
    args = list(argv)
    while args:
        arg = args.pop(0)
        if arg in ("--rule", "--static", "--post-id", "--huge-bytes", "--stall-seconds") and not args:
            print("missing value after %s" % arg, file=sys.stderr)
            return 2
        if arg == "--rule":
            rules.append(args.pop(0))
        elif arg == "--static":
            static_dir = args.pop(0)
        elif arg == "--post-id":
            post_id = int(args.pop(0))
        elif arg == "--chunked":
            chunked = True
        elif arg == "--huge-bytes":
            huge_bytes = int(args.pop(0))
        elif arg == "--stall-seconds":
            stall_seconds = float(args.pop(0))
        elif arg.startswith("-") or log_path:
            print(__doc__, file=sys.stderr)
            return 2
        else:
            log_path = arg
    if not log_path:
        print(__doc__, file=sys.stderr)
        return 2

    peer = Peer(log_path, static_dir, post_id, chunked, huge_bytes, stall_seconds)
    for text in rules:
        peer.rules.add(text)
    Handler.peer = peer
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    peer.port = server.server_address[1]
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: os._exit(0))
    print("PORT %d" % peer.port, flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
