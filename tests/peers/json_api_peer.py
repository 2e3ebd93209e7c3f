"""What the JSON interface peers share (standard library only): a handler that records every
request as one JSON line and answers JSON, and the serving loop that prints "PORT <n>"."""
import json
import os
import signal
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class JsonApiHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None
    log_file = None
    log_lock = threading.Lock()

    def log_message(self, *args):
        pass

    def record(self, body):
        """Appends the request (method, path, query, headers, body) to the log as one JSON line."""
        path, _, query = self.path.partition("?")
        with self.log_lock:
            self.log_file.write(json.dumps({
                "method": self.command, "path": path, "query": query,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("latin-1")}).encode("ascii") + b"\n")
            self.log_file.flush()

    def send_json(self, status, obj, extra=()):
        data = json.dumps(obj).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=UTF-8")
        for k, v in extra:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def serve(handler, state, log_path):
    """Listens on an ephemeral port of 127.0.0.1, says which, and serves until killed."""
    handler.state = state
    handler.log_file = open(log_path, "ab")
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: os._exit(0))
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()
    return 0


def error_rule(text):
    """"STATUS[:COUNT]" as [status, count]; no count: always."""
    status, _, count = text.partition(":")
    return [int(status), int(count) if count else None]


def due_error(lock, rule):
    """The status an error rule answers now (counting it down), or None."""
    with lock:
        if rule is None or (rule[1] is not None and rule[1] <= 0):
            return None
        if rule[1] is not None:
            rule[1] -= 1
        return rule[0]


def parse_command_line(argv, doc, opts, takes):
    """Reads the options into `opts` ("--max-characters" sets "max_characters"; `takes` maps each
    option to the parser of its value, None for a switch) and returns the log file; anything else
    prints `doc` and exits with 2."""
    log_path = None
    args = list(argv)
    while args:
        a = args.pop(0)
        if a in takes:
            opts[a[2:].replace("-", "_")] = True if takes[a] is None else takes[a](args.pop(0))
        elif a.startswith("-") or log_path:
            log_path = None
            break
        else:
            log_path = a
    if not log_path:
        print(doc, file=sys.stderr)
        sys.exit(2)
    return log_path
