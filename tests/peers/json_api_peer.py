"""What the JSON interface peers share (standard library only): a handler that records every
request as one JSON line and answers JSON, and the serving loop that prints "PORT <n>"."""
import json
import os
import signal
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
