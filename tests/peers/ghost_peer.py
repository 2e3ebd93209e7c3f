#!/usr/bin/env python3
"""A local Ghost site's Admin API on 127.0.0.1 for the posting tests (standard library only),
answering as Ghost's published Admin API documentation describes.

    ghost_peer.py [options] LOG_FILE

Listens on an ephemeral port, prints "PORT <n>" once it listens, runs until killed. Every request
is appended to LOG_FILE as one JSON line (method, path, query, headers, body) before it is answered.

Every request needs "Authorization: Ghost <token>", a JSON Web Token checked like a real site:
header alg HS256 with kid the key's id, signed with HMAC-SHA-256 by the hex-decoded secret,
payload aud "/admin/", iat and exp with exp at most five minutes after iat, not expired.

  POST /ghost/api/admin/posts/?source=html   {"posts": [{title, html, status, tags,
       canonical_url, feature_image}]}: answers 201 with {"posts": [the post with id, url, uuid ...]};
       a feature_image that is no http(s) address is refused with 422.
  GET  /ghost/api/admin/posts/?filter=canonical_url:'<address>'&limit=N   the posts, newest first
       (every status), the filter's one form this peer knows.
  GET  /_peer/posts    for the tests: every post, newest first, without a token.
Errors are {"errors": [{"message", "context", "type"}]}: 401 for a missing or bad token, 422 for a
post without a title, 404 for other routes.

Options:
  --key ID:SECRET      the Admin API key that works (default the tests' key)
  --clock-ahead S      the site's clock runs S seconds ahead: fresh tokens look expired
  --statuses STATUS[:COUNT]  answer post creations with that error status (422, 429, 500), COUNT
                       times (default: always); 429 carries Retry-After
  --late N             the first N posts are made, then the connection is closed unanswered
  and the fault options of post_faults.py (--record, --seed, --fault-rate, --faults, --delay-max,
  --late-seconds): a post creation drawn for a fault is answered so. The record's address is the
  post's canonical_url.
"""
import base64
import hashlib
import hmac
import json
import re
import sys
import threading
import time
import urllib.parse

import post_faults
from json_api_peer import JsonApiHandler, due_error, error_rule, parse_command_line, serve

KEY = "5f3c1a2b4d6e7f8091a2b3c4:" + "a1b2c3d4e5f60718293a4b5c6d7e8f90" * 2
FILTER = re.compile(r"canonical_url:'((?:[^'\\]|\\.)*)'")


def unb64(part):
    return base64.urlsafe_b64decode(part + "=" * (-len(part) % 4))


class State:
    def __init__(self, opts):
        self.opts = opts
        self.lock = threading.Lock()
        self.posts = []  # oldest first
        self.next_id = 1
        self.errors = opts["statuses"]
        self.late = opts["late"]
        self.faults = post_faults.Faults(opts)


def error(status, kind, message, context=None):
    return status, {"errors": [{"message": message, "context": context, "type": kind}]}


class Handler(JsonApiHandler):
    server_version = "QuillmereGhostPeer/1.0"

    def token_problem(self):
        """Why the request's token would be refused, as (status, answer), or None."""
        key_id, _, secret = self.state.opts["key"].partition(":")
        scheme, _, token = self.headers.get("Authorization", "").partition(" ")
        if scheme.lower() != "ghost" or not token:
            return error(401, "UnauthorizedError", "Authorization header format is \"Authorization: Ghost [token]\"")
        parts = token.split(".")
        try:
            header, payload = json.loads(unb64(parts[0])), json.loads(unb64(parts[1]))
            signature = unb64(parts[2])
        except (ValueError, IndexError):
            return error(401, "BadRequestError", "Invalid JWT")
        if header.get("alg") != "HS256" or header.get("kid") != key_id:
            return error(401, "UnauthorizedError", "Unknown Admin API Key")
        expected = hmac.new(bytes.fromhex(secret), (parts[0] + "." + parts[1]).encode(), hashlib.sha256).digest()
        if not hmac.compare_digest(signature, expected):
            return error(401, "UnauthorizedError", "Invalid token: invalid signature")
        if payload.get("aud") != "/admin/":
            return error(401, "UnauthorizedError", "Invalid token: jwt audience invalid. expected: /admin/")
        iat, exp = payload.get("iat"), payload.get("exp")
        if not isinstance(iat, int) or not isinstance(exp, int) or exp - iat > 300:
            return error(401, "UnauthorizedError", "Invalid token: maxAge exceeded")
        if time.time() + self.state.opts["clock_ahead"] >= exp:
            return error(401, "UnauthorizedError", "Invalid token: jwt expired")
        return None

    def authorized(self):
        problem = self.token_problem()
        if problem:
            self.send_json(*problem)
        return problem is None

    def do_GET(self):
        self.record(b"")
        self.state.faults.delay()
        path, _, query = self.path.partition("?")
        if path == "/_peer/posts":
            # For the tests: what the site holds, newest first, without signing in.
            with self.state.lock:
                return self.send_json(200, {"posts": list(reversed(self.state.posts))})
        if path != "/ghost/api/admin/posts/":
            return self.send_json(*error(404, "NotFoundError", "Resource not found"))
        if not self.authorized():
            return
        q = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        with self.state.lock:
            posts = list(reversed(self.state.posts))
        wanted = q.get("filter")
        if wanted is not None:
            m = FILTER.fullmatch(wanted)
            if not m:
                return self.send_json(*error(400, "BadRequestError", "Error parsing filter"))
            address = re.sub(r"\\(.)", r"\1", m.group(1))
            posts = [p for p in posts if p.get("canonical_url") == address]
        limit = int(q.get("limit") or 15)
        self.send_json(200, {"posts": posts[:limit],
                             "meta": {"pagination": {"page": 1, "limit": limit, "total": len(posts)}}})

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.record(body)
        self.state.faults.delay()
        path, _, query = self.path.partition("?")
        if path != "/ghost/api/admin/posts/":
            return self.send_json(*error(404, "NotFoundError", "Resource not found"))
        if not self.authorized():
            return
        st = self.state
        status = due_error(st.lock, st.errors)
        if status == 429:
            return self.send_json(*error(429, "TooManyRequestsError", "Too many attempts."), [("Retry-After", "30")])
        if status is not None:
            return self.send_json(*(error(422, "ValidationError", "Validation error, cannot save post.",
                                          "the peer refuses") if status == 422 else
                                    error(500, "InternalServerError", "An unexpected error occurred")))
        try:
            entry = json.loads(body.decode("utf-8"))["posts"][0]
        except (ValueError, KeyError, IndexError, TypeError):
            return self.send_json(*error(400, "BadRequestError", "No root key ('posts') provided."))
        if not entry.get("title"):
            return self.send_json(*error(422, "ValidationError", "Validation error, cannot save post.",
                                         "Value in [posts.title] cannot be blank."))
        if entry.get("status", "draft") not in ("published", "draft", "scheduled"):
            return self.send_json(*error(422, "ValidationError", "Validation error, cannot save post.",
                                         "Value in [posts.status] is invalid."))
        image = entry.get("feature_image")
        if image is not None and not (isinstance(image, str) and re.match(r"https?://", image)):
            return self.send_json(*error(422, "ValidationError", "Validation error, cannot save post.",
                                         "Value in [posts.feature_image] is invalid."))
        fault = st.faults.draw()
        if not post_faults.makes(fault):
            return post_faults.answer(self, st.faults, fault, None)
        with st.lock:
            n = st.next_id
            st.next_id += 1
            made = {"id": "64a%021d" % n, "uuid": "00000000-0000-4000-8000-%012d" % n,
                    "title": entry["title"], "slug": "post-%d" % n,
                    "html": entry.get("html") if "source=html" in query else None,
                    "status": entry.get("status", "draft"),
                    "tags": [{"name": t.get("name") if isinstance(t, dict) else t} for t in entry.get("tags", [])],
                    "canonical_url": entry.get("canonical_url"),
                    "feature_image": image,
                    "url": "http://127.0.0.1/post-%d/" % n,
                    "created_at": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime())}
            st.posts.append(made)
            st.faults.record(made["canonical_url"] or "", made["id"])
            late = st.late > 0
            if late:
                st.late -= 1
        if late:
            # The post is made; the answer never comes.
            self.close_connection = True
            self.connection.shutdown(2)
            return
        post_faults.answer(self, st.faults, fault, lambda: self.send_json(201, {"posts": [made]}))


def main(argv):
    opts = {"key": KEY, "clock_ahead": 0, "statuses": None, "late": 0, **post_faults.DEFAULTS}
    log_path = parse_command_line(argv, __doc__, opts, {"--key": str, "--clock-ahead": int, "--statuses": error_rule,
                                                        "--late": int, **post_faults.OPTIONS})
    return serve(Handler, State(opts), log_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
