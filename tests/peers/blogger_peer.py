#!/usr/bin/env python3
"""A local Blogger API v3 and OAuth 2.0 server on 127.0.0.1 for the posting tests (standard
library only), answering as Google's published documentation describes.

    blogger_peer.py [options] LOG_FILE

Listens on an ephemeral port, prints "PORT <n>" once it listens, runs until killed. Every request
is appended to LOG_FILE as one JSON line (method, path, query, headers, body) before it is answered.

OAuth 2.0 (installed programs, RFC 7636 PKCE):
  GET  /auth?response_type=code&client_id&redirect_uri&scope&code_challenge&code_challenge_method=S256&state
       plays the user granting access: answers 302 to redirect_uri?code=...&state=... (or with
       --deny, ?error=access_denied&state=...). A wrong client id or a missing S256 challenge
       gives 400.
  POST /token  grant_type=authorization_code (code, redirect_uri, client_id, client_secret,
       code_verifier: the verifier must hash to the challenge) or grant_type=refresh_token
       (refresh_token, client_id, client_secret). Answers {"access_token", "expires_in",
       "token_type": "Bearer", "scope", "refresh_token" (first grant only)}; errors are
       {"error": "invalid_grant"|"invalid_client"|"invalid_request", "error_description"} with 400/401.
Blogger API v3:
  POST /blogger/v3/blogs/<blogId>/posts/[?isDraft=true]  needs "Authorization: Bearer <live access
       token>"; answers the new post {"kind": "blogger#post", "id", "blog": {"id"}, "url", "title",
       "content", "status": "LIVE" or "DRAFT", "labels" (when the post had any)}.
  GET  /blogger/v3/blogs/<blogId>/posts   the posts made, {"kind": "blogger#postList", "items": [...]}
       Errors are {"error": {"code", "message", "status", "errors": [...]}}.

Options:
  --client-id ID --client-secret SECRET  the registered client (default "qm-client"/"qm-secret")
  --expires-in N       lifetime of access tokens in seconds (default 3600); a program that renews
                       tokens a minute early renews every one shorter than that
  --no-refresh-token   the code grant answers without a refresh token
  --deny               the user refuses access at /auth
  --revoked            every refresh token is revoked: refresh grants fail with invalid_grant
  --posts STATUS[:COUNT]  answer post requests with that error status (401, 403, 429, 500), COUNT
                       times (default: always)
  --error-bytes N      pad error messages of --posts answers to N bytes (a huge error body)
"""
import base64
import hashlib
import json
import re
import secrets
import sys
import threading
import time
import urllib.parse

from json_api_peer import JsonApiHandler, serve

STATUS_NAMES = {400: "INVALID_ARGUMENT", 401: "UNAUTHENTICATED", 403: "PERMISSION_DENIED",
                404: "NOT_FOUND", 429: "RESOURCE_EXHAUSTED", 500: "INTERNAL"}
MESSAGES = {401: "Request had invalid authentication credentials. Expected OAuth 2 access token, login cookie "
                 "or other valid authentication credential.",
            403: "We're sorry, but you don't have permission to access this resource.",
            429: "Quota exceeded for quota metric 'Queries' and limit 'Queries per minute'.",
            500: "Backend Error"}


class State:
    def __init__(self, opts):
        self.opts = opts
        self.lock = threading.Lock()
        self.codes = {}      # code -> (challenge, redirect_uri)
        self.refresh = set()
        self.access = {}     # token -> expiry (monotonic)
        self.posts = {}      # blog id -> [post]
        self.next_id = 7000000000000000001
        self.post_errors = opts["posts"]  # [status, remaining or None] or None


class Handler(JsonApiHandler):
    server_version = "QuillmereBloggerPeer/1.0"

    def api_error(self, status, message=None):
        message = message or MESSAGES.get(status, "Error")
        pad = self.state.opts["error_bytes"]
        if pad:
            message = message + " " + "x" * max(0, pad - len(message))
        self.send_json(status, {"error": {"code": status, "message": message, "status": STATUS_NAMES.get(status, "UNKNOWN"),
                                          "errors": [{"message": message, "domain": "global", "reason": "error"}]}})

    def oauth_error(self, status, error, description):
        self.send_json(status, {"error": error, "error_description": description})

    def do_GET(self):
        self.record(b"")
        path, _, query = self.path.partition("?")
        q = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        opts = self.state.opts
        if path == "/auth":
            if q.get("client_id") != opts["client_id"] or q.get("code_challenge_method") != "S256" \
                    or not q.get("code_challenge") or q.get("response_type") != "code":
                self.send_response(400)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            target = q.get("redirect_uri", "")
            if opts["deny"]:
                location = target + "?" + urllib.parse.urlencode({"error": "access_denied", "state": q.get("state", "")})
            else:
                code = "4/" + secrets.token_urlsafe(24)
                with self.state.lock:
                    self.state.codes[code] = (q["code_challenge"], target)
                location = target + "?" + urllib.parse.urlencode({"state": q.get("state", ""), "code": code,
                                                                  "scope": q.get("scope", "")})
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        m = re.fullmatch(r"/blogger/v3/blogs/([^/]+)/posts/?", path)
        if m:
            with self.state.lock:
                items = list(self.state.posts.get(m.group(1), []))
            self.send_json(200, {"kind": "blogger#postList", "items": items})
            return
        self.api_error(404, "Not Found")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.record(body)
        path = self.path.partition("?")[0]
        if path == "/token":
            return self.token(dict(urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True)))
        m = re.fullmatch(r"/blogger/v3/blogs/([^/]+)/posts/?", path)
        if m:
            query = dict(urllib.parse.parse_qsl(self.path.partition("?")[2]))
            return self.new_post(m.group(1), body, query.get("isDraft") == "true")
        self.api_error(404, "Not Found")

    def token(self, form):
        opts, st = self.state.opts, self.state
        if form.get("client_id") != opts["client_id"] or form.get("client_secret") != opts["client_secret"]:
            return self.oauth_error(401, "invalid_client", "Unauthorized")
        grant = form.get("grant_type")
        if grant == "authorization_code":
            with st.lock:
                entry = st.codes.pop(form.get("code", ""), None)
            if entry is None:
                return self.oauth_error(400, "invalid_grant", "Malformed auth code.")
            challenge, redirect = entry
            verifier = form.get("code_verifier", "")
            digest = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode("ascii")).digest()).rstrip(b"=").decode()
            if not 43 <= len(verifier) <= 128 or digest != challenge:
                return self.oauth_error(400, "invalid_grant", "Invalid code verifier.")
            if form.get("redirect_uri") != redirect:
                return self.oauth_error(400, "redirect_uri_mismatch", "Bad Request")
            answer = self.new_access()
            if not opts["no_refresh"]:
                refresh = "1//" + secrets.token_urlsafe(32)
                with st.lock:
                    st.refresh.add(refresh)
                answer["refresh_token"] = refresh
            return self.send_json(200, answer)
        if grant == "refresh_token":
            with st.lock:
                known = form.get("refresh_token") in st.refresh
            if opts["revoked"] or not known:
                return self.oauth_error(400, "invalid_grant", "Token has been expired or revoked.")
            return self.send_json(200, self.new_access())
        return self.oauth_error(400, "unsupported_grant_type", "Invalid grant_type: " + str(grant))

    def new_access(self):
        token = "ya29." + secrets.token_urlsafe(32)
        with self.state.lock:
            self.state.access[token] = time.monotonic() + self.state.opts["expires_in"]
        return {"access_token": token, "expires_in": self.state.opts["expires_in"], "token_type": "Bearer",
                "scope": "https://www.googleapis.com/auth/blogger"}

    def new_post(self, blog_id, body, draft):
        st = self.state
        with st.lock:
            rule = st.post_errors
            if rule is not None and (rule[1] is None or rule[1] > 0):
                if rule[1] is not None:
                    rule[1] -= 1
                status = rule[0]
            else:
                status = None
        if status is not None:
            return self.api_error(status)
        auth = self.headers.get("Authorization", "")
        token = auth[len("Bearer "):] if auth.startswith("Bearer ") else ""
        with st.lock:
            expiry = st.access.get(token)
        if expiry is None or time.monotonic() >= expiry:
            return self.api_error(401)
        try:
            post = json.loads(body.decode("utf-8"))
        except ValueError:
            return self.api_error(400, "Invalid JSON payload received.")
        if not isinstance(post, dict) or "content" not in post:
            return self.api_error(400, "Invalid value for: content")
        with st.lock:
            post_id = str(st.next_id)
            st.next_id += 1
            made = {"kind": "blogger#post", "id": post_id, "blog": {"id": blog_id},
                    "url": "http://peer.blogspot.example/%s.html" % post_id,
                    "title": post.get("title", ""), "content": post["content"],
                    "status": "DRAFT" if draft else "LIVE"}
            if isinstance(post.get("labels"), list):
                made["labels"] = post["labels"]
            st.posts.setdefault(blog_id, []).append(made)
        self.send_json(200, made)


def main(argv):
    opts = {"client_id": "qm-client", "client_secret": "qm-secret", "expires_in": 3600, "no_refresh": False,
            "deny": False, "revoked": False, "posts": None, "error_bytes": 0}
    log_path = None
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--client-id":
            opts["client_id"] = args.pop(0)
        elif a == "--client-secret":
            opts["client_secret"] = args.pop(0)
        elif a == "--expires-in":
            opts["expires_in"] = int(args.pop(0))
        elif a == "--no-refresh-token":
            opts["no_refresh"] = True
        elif a == "--deny":
            opts["deny"] = True
        elif a == "--revoked":
            opts["revoked"] = True
        elif a == "--posts":
            status, _, count = args.pop(0).partition(":")
            opts["posts"] = [int(status), int(count) if count else None]
        elif a == "--error-bytes":
            opts["error_bytes"] = int(args.pop(0))
        elif a.startswith("-") or log_path:
            print(__doc__, file=sys.stderr)
            return 2
        else:
            log_path = a
    if not log_path:
        print(__doc__, file=sys.stderr)
        return 2
    return serve(Handler, State(opts), log_path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
