#!/usr/bin/env python3
"""A local IndieWeb site on 127.0.0.1 for the posting tests (standard library only): its home page,
its IndieAuth authorization and token endpoints and its Micropub endpoint, answering as the
Micropub and IndieAuth documents describe.

    micropub_peer.py [options] LOG_FILE

Listens on an ephemeral port, prints "PORT <n>" once it listens, runs until killed. Every request
is appended to LOG_FILE as one JSON line (method, path, query, headers, body) before it is answered.

  GET  /           the home page; it names the endpoints with <link rel=...> tags
                   (micropub, indieauth-metadata, authorization_endpoint, token_endpoint)
  GET  /.well-known/oauth-authorization-server   the IndieAuth metadata (JSON)
  GET  /auth?response_type=code&me&client_id&redirect_uri&state&code_challenge&
       code_challenge_method=S256&scope   plays the user granting access: answers 302 to
       redirect_uri?code=...&state=...&iss=...
  POST /token      grant_type=authorization_code, code, client_id, redirect_uri, code_verifier:
                   the verifier must hash (S256) to the code's challenge, the client and the
                   redirect must be the code's; answers {access_token, token_type, scope, me}
  POST /micropub   form-encoded h=entry with name, content[html], category[], photo (or JSON
                   {"type": ["h-entry"], "properties": {...}}), "Authorization: Bearer <token>":
                   answers 201 with Location /posts/<n>
  GET  /_peer/posts  for the tests: every post made, oldest first, without a token.
Errors are {"error", "error_description"}: 401 for a missing or unknown token, 403 for a token
without the create scope, 400 for a request that is no h-entry.

Options:
  --no-link            the home page names no Micropub endpoint
  --link-header        the endpoints are named in Link headers, the page names none
  --no-metadata        the page names authorization_endpoint and token_endpoint itself
  --token-html         the token endpoint answers with an HTML page
  --me ADDRESS         the profile the token endpoint says it signed in (default: this site)
  --token TOKEN        a token that works without signing in (default "qm-micropub-token")
  --revoked            every token is refused with 401
  --accepted           posts are answered 202 Accepted without a Location
  --statuses STATUS[:COUNT]  answer post creations with that error status (429, 500), COUNT
                       times (default: always); 429 carries Retry-After
  --late N             the first N posts are made, then the connection is closed unanswered
  --slow MS            posts are answered this many milliseconds after they are made
  and the fault options of post_faults.py (--record, --seed, --fault-rate, --faults, --delay-max,
  --late-seconds): a post drawn for a fault is answered so. The record's address is the first link
  of the post's content: the page it was made from.
"""
import base64
import hashlib
import html
import json
import re
import secrets
import sys
import threading
import time
import urllib.parse

import post_faults
from json_api_peer import JsonApiHandler, due_error, error_rule, parse_command_line, serve


class State:
    def __init__(self, opts):
        self.opts = opts
        self.lock = threading.Lock()
        self.posts = []
        self.codes = {}  # code -> (challenge, client_id, redirect_uri, scope)
        self.tokens = {opts["token"]: "create"}
        self.errors = opts["statuses"]
        self.late = opts["late"]
        self.faults = post_faults.Faults(opts)


class Handler(JsonApiHandler):
    server_version = "QuillmereMicropubPeer/1.0"

    def base(self):
        return "http://%s" % self.headers.get("Host", "127.0.0.1")

    def send_page(self, status, html, extra=()):
        data = html.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        for k, v in extra:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def error(self, status, error, description):
        self.send_json(status, {"error": error, "error_description": description})

    def links(self):
        o = self.state.opts
        named = [] if o["no_link"] else [("micropub", "/micropub")]
        if o["no_metadata"]:
            named += [("authorization_endpoint", "/auth"), ("token_endpoint", "/token")]
        else:
            named += [("indieauth-metadata", "/.well-known/oauth-authorization-server")]
        return named

    def do_GET(self):
        self.record(b"")
        self.state.faults.delay()
        path, _, query = self.path.partition("?")
        q = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        st = self.state
        if path == "/":
            if st.opts["link_header"]:
                header = ", ".join('<%s>; rel="%s"' % (href, rel) for rel, href in self.links())
                return self.send_page(200, "<!DOCTYPE html><title>A site</title><p>Hello", [("Link", header)])
            tags = "".join('<link rel="%s" href="%s">' % (rel, href) for rel, href in self.links())
            return self.send_page(200, "<!DOCTYPE html><html><head><title>A site</title>%s</head>"
                                       "<body><p>Hello</p></body></html>" % tags)
        if path == "/.well-known/oauth-authorization-server":
            return self.send_json(200, {"issuer": self.base() + "/",
                                        "authorization_endpoint": self.base() + "/auth",
                                        "token_endpoint": self.base() + "/token",
                                        "code_challenge_methods_supported": ["S256"]})
        if path == "/auth":
            for name in ("response_type", "client_id", "redirect_uri", "state", "code_challenge"):
                if not q.get(name):
                    return self.send_page(400, "<p>missing %s</p>" % name)
            if q["response_type"] != "code" or q.get("code_challenge_method") != "S256":
                return self.send_page(400, "<p>unsupported request</p>")
            code = secrets.token_urlsafe(16)
            with st.lock:
                st.codes[code] = (q["code_challenge"], q["client_id"], q["redirect_uri"], q.get("scope", ""))
            target = q["redirect_uri"] + "?" + urllib.parse.urlencode(
                {"code": code, "state": q["state"], "iss": self.base() + "/"})
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path == "/_peer/posts":
            with st.lock:
                return self.send_json(200, {"posts": list(st.posts)})
        if path.startswith("/posts/"):
            return self.send_page(200, "<p>a post</p>")
        self.send_page(404, "<p>Not Found</p>")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.record(body)
        self.state.faults.delay()
        path = self.path.partition("?")[0]
        if path == "/token":
            return self.token(dict(urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True)))
        if path == "/micropub":
            return self.micropub(body)
        self.send_page(404, "<p>Not Found</p>")

    def token(self, form):
        st = self.state
        if st.opts["token_html"]:
            return self.send_page(200, "<!DOCTYPE html><html><body><h1>Sign in</h1></body></html>")
        if form.get("grant_type") != "authorization_code":
            return self.error(400, "unsupported_grant_type", "Only authorization codes are taken.")
        with st.lock:
            entry = st.codes.pop(form.get("code", ""), None)
        if entry is None:
            return self.error(400, "invalid_grant", "The code is unknown or was used.")
        challenge, client, redirect, scope = entry
        verifier = form.get("code_verifier", "")
        digest = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
        if digest != challenge:
            return self.error(400, "invalid_grant", "The code verifier does not match the challenge.")
        if form.get("client_id") != client or form.get("redirect_uri") != redirect:
            return self.error(400, "invalid_grant", "The client or the redirect differ from the code's.")
        token = "mp-" + secrets.token_urlsafe(24)
        with st.lock:
            st.tokens[token] = scope
        self.send_json(200, {"access_token": token, "token_type": "Bearer", "scope": scope,
                             "me": st.opts["me"] or self.base() + "/"})

    def entry(self, body):
        """The h-entry's properties from a form or JSON request, or None."""
        kind = self.headers.get("Content-Type", "").split(";")[0].strip().lower()
        if kind == "application/json":
            try:
                j = json.loads(body.decode("utf-8"))
            except ValueError:
                return None
            if j.get("type") != ["h-entry"]:
                return None
            p = j.get("properties", {})
            content = (p.get("content") or [""])[0]
            return {"name": (p.get("name") or [""])[0],
                    "content": content.get("html", "") if isinstance(content, dict) else content,
                    "category": p.get("category", []), "photo": p.get("photo", [])}
        fields = urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True)
        form = dict(fields)
        if form.get("h") != "entry":
            return None
        return {"name": form.get("name", ""),
                "content": form.get("content[html]", form.get("content", "")),
                "category": [v for k, v in fields if k in ("category[]", "category")],
                "photo": [v for k, v in fields if k in ("photo[]", "photo")]}

    def micropub(self, body):
        st = self.state
        scheme, _, token = self.headers.get("Authorization", "").partition(" ")
        with st.lock:
            scope = st.tokens.get(token) if scheme == "Bearer" and not st.opts["revoked"] else None
        if scope is None:
            return self.error(401, "unauthorized", "The access token is not valid.")
        if "create" not in scope.split():
            return self.error(403, "insufficient_scope", "The token may not create posts.")
        status = due_error(st.lock, st.errors)
        if status == 429:
            return self.send_json(429, {"error": "too_many_requests", "error_description": "Slow down."},
                                  [("Retry-After", "30")])
        if status is not None:
            return self.error(status, "server_error", "The post could not be saved.")
        entry = self.entry(body)
        if entry is None:
            return self.error(400, "invalid_request", "The request is no h-entry.")
        fault = st.faults.draw()
        if not post_faults.makes(fault):
            return post_faults.answer(self, st.faults, fault, None)
        with st.lock:
            entry["url"] = "%s/posts/%d" % (self.base(), len(st.posts) + 1)
            st.posts.append(entry)
            link = re.search(r'href="([^"]*)"', entry["content"])
            st.faults.record(html.unescape(link.group(1)) if link else "", entry["url"])
            late = st.late > 0
            if late:
                st.late -= 1
        if late:
            # The post is made; the answer never comes.
            self.close_connection = True
            self.connection.shutdown(2)
            return
        post_faults.answer(self, st.faults, fault, lambda: self.made(entry))

    def made(self, entry):
        if self.state.opts["slow"]:
            time.sleep(self.state.opts["slow"] / 1000.0)
        if self.state.opts["accepted"]:
            self.send_response(202)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(201)
        self.send_header("Location", entry["url"])
        self.send_header("Content-Length", "0")
        self.end_headers()


def main(argv):
    opts = {"no_link": False, "link_header": False, "no_metadata": False, "token_html": False, "me": "",
            "token": "qm-micropub-token", "revoked": False, "accepted": False, "statuses": None, "late": 0,
            "slow": 0, **post_faults.DEFAULTS}
    log_path = parse_command_line(argv, __doc__, opts, {
        "--no-link": None, "--link-header": None, "--no-metadata": None, "--token-html": None, "--me": str,
        "--token": str, "--revoked": None, "--accepted": None, "--statuses": error_rule, "--late": int,
        "--slow": int, **post_faults.OPTIONS})
    return serve(Handler, State(opts), log_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
