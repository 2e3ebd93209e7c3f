"""How a posting peer misbehaves when it takes a post (standard library only), the same ways
fault_blog_peer.py does, and its record of every post it made: the delivery tests count posts
per page from it.

The options every JSON interface peer takes with it:
  --record FILE       append one JSON line per post made, before any answer: {"address", "id"}
                      (the address is the page the post says it was made from)
  --seed N            the faults' random generator (default 1)
  --fault-rate F      the share of posts answered with a fault drawn from --faults (default 0)
  --faults LIST       comma-separated, from FAULTS below (default: all)
  --delay-max MS      a random delay of up to MS before every answer (default 0)
  --late-seconds S    how late a "late" answer comes (default 5)

FAULTS (what the peer makes, then what it answers)
  late        makes it, answers after --late-seconds
  reset       makes it, then resets the connection without an answer (the answer is lost)
  reset-lost  reads the request, makes nothing, resets the connection
  busy        makes nothing, 503 with Retry-After: 1
  slow-down   makes nothing, 429 with Retry-After: 1
  html        makes nothing, 200 with a login page
  garbage     makes it, 200 with bytes that are no answer of the service
  error       makes it, then 500 with an HTML error page
  slow        makes it, answers after half of --late-seconds
"""
import json
import os
import random
import socket
import struct
import threading
import time

# Each fault and whether the post is made before it is answered.
FAULTS = {"late": True, "reset": True, "reset-lost": False, "busy": False, "slow-down": False, "html": False,
          "garbage": True, "error": True, "slow": True}

OPTIONS = {"--record": str, "--seed": int, "--fault-rate": float, "--faults": str, "--delay-max": float,
           "--late-seconds": float}
DEFAULTS = {"record": "", "seed": 1, "fault_rate": 0.0, "faults": ",".join(FAULTS), "delay_max": 0.0,
            "late_seconds": 5.0}


class Faults:
    def __init__(self, opts):
        self.opts = opts
        self.lock = threading.Lock()
        self.random = random.Random(opts["seed"])
        self.names = [f for f in opts["faults"].split(",") if f]
        unknown = [f for f in self.names if f not in FAULTS]
        if unknown:
            raise SystemExit("unknown faults: " + ",".join(unknown))

    def draw(self):
        """The fault the next post is answered with, or None."""
        with self.lock:
            if not self.opts["fault_rate"] or self.random.random() >= self.opts["fault_rate"]:
                return None
            return self.random.choice(self.names)

    def delay(self):
        with self.lock:
            wait = self.random.uniform(0, self.opts["delay_max"] / 1000.0) if self.opts["delay_max"] else 0
        time.sleep(wait)

    def record(self, address, post_id):
        """Notes a post made; written and synced before the peer answers anything."""
        if not self.opts["record"]:
            return
        with self.lock:
            with open(self.opts["record"], "a", encoding="utf-8") as f:
                f.write(json.dumps({"address": address, "id": post_id}) + "\n")
                f.flush()
                os.fsync(f.fileno())


def makes(fault):
    """Whether a post answered with `fault` is made."""
    return fault is None or FAULTS[fault]


def reset(handler):
    # An abortive close: the client sees the connection reset, not an answer.
    handler.close_connection = True
    try:
        handler.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        handler.connection.close()
    except OSError:
        pass


def answer(handler, faults, fault, normal):
    """Answers a post with `fault`; `normal` sends the answer the service would give."""
    if fault is None:
        return normal()
    if fault in ("late", "slow"):
        time.sleep(faults.opts["late_seconds"] / (1 if fault == "late" else 2))
        return normal()
    if fault in ("reset", "reset-lost"):
        return reset(handler)
    if fault in ("busy", "slow-down"):
        status, body = (503, b"<html>Service Unavailable</html>") if fault == "busy" else \
            (429, b'{"error":"Too many requests"}')
        return send(handler, status, body, "text/html" if fault == "busy" else "application/json",
                    [("Retry-After", "1")])
    if fault == "html":
        return send(handler, 200, b"<html><body><form id=\"loginform\">Log in</form></body></html>", "text/html")
    if fault == "garbage":
        return send(handler, 200, b"<br />\n<b>Warning</b>: \x00\xff{\"id\": ", "application/json")
    if fault == "error":
        return send(handler, 500, b"<html><body>Internal Server Error</body></html>", "text/html")
    return normal()


def send(handler, status, body, content_type, headers=()):
    handler.send_response(status)
    handler.send_header("Content-Type", content_type)
    for k, v in headers:
        handler.send_header(k, v)
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)
