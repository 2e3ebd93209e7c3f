#!/usr/bin/env python3
"""A local Mastodon instance's REST interface on 127.0.0.1 for the posting tests (standard library
only), answering as Mastodon's published API documentation describes.

    mastodon_peer.py [options] LOG_FILE

Listens on an ephemeral port, prints "PORT <n>" once it listens, runs until killed. Every request
is appended to LOG_FILE as one JSON line (method, path, query, headers, body) before it is answered.

  GET  /api/v1/instance   the instance, with configuration.statuses.max_characters and
       characters_reserved_per_url (every URL in a status counts as that many characters).
  POST /api/v1/statuses   needs "Authorization: Bearer <token>"; form or JSON parameters status
       (required) and visibility (public, unlisted, private, direct). Answers 200 with the Status
       (id, created_at, uri, url, visibility, content as HTML, account). A status over the limit is
       refused with 422 {"error": "Validation failed: Text character limit of N exceeded"}. An
       Idempotency-Key seen before (kept an hour, or --key-life) answers the status it made, making none.
  GET  /api/v1/accounts/verify_credentials   the token's account.
  GET  /api/v1/accounts/<id>/statuses        the account's statuses, newest first (limit, at most 40;
       max_id: only those older than that id).
Errors are {"error": "..."}: 401 for a missing, wrong or revoked token, 404 for other routes.

Options:
  --token T            the access token that works (default "qm-token")
  --revoked            the token was revoked: every authenticated request answers 401
  --max-characters N   the instance's status limit (default 500)
  --no-configuration   /api/v1/instance answers without a configuration (an older instance)
  --statuses STATUS[:COUNT]  answer status posts with that error status (422, 429, 500), COUNT
                       times (default: always); 429 carries Retry-After
  --late N             the first N status posts are made, then the connection is closed unanswered
  --key-life S         how long an Idempotency-Key is kept, in seconds (default 3600, as Mastodon)
  --chatter N          every status made is followed by N of the account's own from elsewhere (no
                       page's), so a status soon falls out of the newest 40 a client can list
  and the fault options of post_faults.py (--record, --seed, --fault-rate, --faults, --delay-max,
  --late-seconds): a status post drawn for a fault is answered so; a key seen before answers its
  status whatever the fault, and makes none. The record's address is the status's last URL.
"""
import html
import json
import re
import sys
import threading
import time
import urllib.parse

import post_faults
from json_api_peer import JsonApiHandler, due_error, error_rule, parse_command_line, serve

URL = re.compile(r"https?://\S+")
ACCOUNT = {"id": "109", "username": "ann", "acct": "ann", "display_name": "Ann"}


class State:
    def __init__(self, opts):
        self.opts = opts
        self.lock = threading.Lock()
        self.statuses = []   # newest last
        self.keys = {}       # idempotency key -> (status, time)
        self.next_id = 110000000000000001
        self.errors = opts["statuses"]
        self.late = opts["late"]
        self.faults = post_faults.Faults(opts)


def status_length(text, per_url):
    return len(URL.sub("x" * per_url, text))


def to_html(text):
    paragraphs = []
    for part in text.split("\n\n"):
        escaped = html.escape(part, quote=True)
        escaped = URL.sub(lambda m: '<a href="%s" rel="nofollow noopener" target="_blank">%s</a>'
                          % (m.group(0), m.group(0)), escaped)
        paragraphs.append("<p>" + escaped.replace("\n", "<br />") + "</p>")
    return "".join(paragraphs)


class Handler(JsonApiHandler):
    server_version = "QuillmereMastodonPeer/1.0"

    def authorized(self):
        auth = self.headers.get("Authorization", "")
        if self.state.opts["revoked"] and auth:
            self.send_json(401, {"error": "The access token was revoked"})
            return False
        if auth != "Bearer " + self.state.opts["token"]:
            self.send_json(401, {"error": "The access token is invalid"})
            return False
        return True

    def do_GET(self):
        self.record(b"")
        self.state.faults.delay()
        path, _, query = self.path.partition("?")
        q = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        opts = self.state.opts
        if path == "/api/v1/instance":
            instance = {"uri": "127.0.0.1", "title": "Peer", "version": "4.2.0", "languages": ["en"]}
            if not opts["no_configuration"]:
                instance["configuration"] = {"statuses": {"max_characters": opts["max_characters"],
                                                          "max_media_attachments": 4,
                                                          "characters_reserved_per_url": 23}}
            return self.send_json(200, instance)
        if path == "/api/v1/accounts/verify_credentials":
            if self.authorized():
                self.send_json(200, ACCOUNT)
            return
        m = re.fullmatch(r"/api/v1/accounts/([^/]+)/statuses", path)
        if m:
            if m.group(1) != ACCOUNT["id"]:
                return self.send_json(404, {"error": "Record not found"})
            limit = min(int(q.get("limit") or 20), 40)
            older = q.get("max_id")
            with self.state.lock:
                newest = [s for s in reversed(self.state.statuses)
                          if not older or int(s["id"]) < int(older)][:limit]
            return self.send_json(200, newest)
        self.send_json(404, {"error": "Record not found"})

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.record(body)
        self.state.faults.delay()
        if self.path.partition("?")[0] != "/api/v1/statuses":
            return self.send_json(404, {"error": "Record not found"})
        if not self.authorized():
            return
        st = self.state
        status = due_error(st.lock, st.errors)
        if status == 429:
            return self.send_json(429, {"error": "Too many requests"}, [("Retry-After", "30")])
        if status is not None:
            return self.send_json(status, {"error": "Validation failed: the peer refuses"
                                           if status == 422 else "Internal server error"})
        if "json" in (self.headers.get("Content-Type") or ""):
            try:
                params = json.loads(body.decode("utf-8"))
            except ValueError:
                return self.send_json(400, {"error": "Invalid JSON"})
        else:
            params = dict(urllib.parse.parse_qsl(body.decode("utf-8"), keep_blank_values=True))
        text = params.get("status") or ""
        visibility = params.get("visibility") or "public"
        if not text:
            return self.send_json(422, {"error": "Validation failed: Text can't be blank"})
        if visibility not in ("public", "unlisted", "private", "direct"):
            return self.send_json(422, {"error": "Validation failed: Visibility is not included in the list"})
        limit = st.opts["max_characters"]
        if status_length(text, 23) > limit:
            return self.send_json(422, {"error": "Validation failed: Text character limit of %d exceeded" % limit})
        key = self.headers.get("Idempotency-Key")
        fault = st.faults.draw()
        with st.lock:
            known = st.keys.get(key) if key else None
            made = None
            if known and time.monotonic() - known[1] < st.opts["key_life"]:
                made = known[0]
            elif post_faults.makes(fault):
                made = {"id": str(st.next_id), "created_at": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime()),
                        "visibility": visibility, "content": to_html(text), "account": ACCOUNT,
                        "uri": "http://127.0.0.1/users/ann/statuses/%d" % st.next_id,
                        "url": "http://127.0.0.1/@ann/%d" % st.next_id, "text": text}
                st.next_id += 1
                st.statuses.append(made)
                if key:
                    st.keys[key] = (made, time.monotonic())
                urls = URL.findall(text)
                st.faults.record(urls[-1] if urls else "", made["id"])
                for _ in range(st.opts["chatter"]):
                    st.statuses.append({"id": str(st.next_id), "visibility": "public", "account": ACCOUNT,
                                        "created_at": made["created_at"],
                                        "content": "<p>Posted from elsewhere</p>", "text": "Posted from elsewhere",
                                        "url": "http://127.0.0.1/@ann/%d" % st.next_id})
                    st.next_id += 1
            late = made is not None and st.late > 0
            if late:
                st.late -= 1
        if late:
            # The status is made; the answer never comes.
            self.close_connection = True
            self.connection.shutdown(2)
            return
        post_faults.answer(self, st.faults, fault, lambda: self.send_json(200, made))


def main(argv):
    opts = {"token": "qm-token", "revoked": False, "max_characters": 500, "no_configuration": False,
            "statuses": None, "late": 0, "chatter": 0, "key_life": 3600.0,
            **post_faults.DEFAULTS}
    takes = {"--token": str, "--revoked": None, "--max-characters": int, "--no-configuration": None,
             "--statuses": error_rule, "--late": int, "--chatter": int, "--key-life": float,
             **post_faults.OPTIONS}
    log_path = parse_command_line(argv, __doc__, opts, takes)
    return serve(Handler, State(opts), log_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
