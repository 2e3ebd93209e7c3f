#!/usr/bin/env python3
"""Publishes through the real WordPress of wordpress/wp.sh the way the posting engine does
(hand-written XML-RPC texts, the password escaped inside its string element) and reads the post
back. Exit 77 (skipped) only when the WordPress packages are not installed.

Usage: wordpress_smoke.py [CACHE_DIR]
"""
import http.client
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
WP = os.path.join(HERE, "wordpress", "wp.sh")
SKIP = 77


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def call(port, body, host="127.0.0.1"):
    """POSTs one request text as it stands; returns (status, headers, body bytes)."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        conn.request("POST", "/xmlrpc.php", body=body.encode("utf-8"),
                     headers={"Host": host, "Content-Type": "text/xml"})
        resp = conn.getresponse()
        return resp.status, dict(resp.getheaders()), resp.read()
    finally:
        conn.close()


def new_post_text(user, password, content):
    lines = [
        '<?xml version="1.0"?>',
        "<methodCall>",
        "<methodName>blogger.newPost</methodName>",
        "<params>",
        "<param><value><string>" + "0123456789abcdef" * 7 + "0123456789abcd</string></value></param>",
        "<param><value><string>123456</string></value></param>",
        "<param><value><string>" + escape(user) + "</string></value></param>",
        "<param><value><string>" + escape(password) + "</string></value></param>",
        "<param><value><string>" + content + "</string></value></param>",
        "<param><value><boolean>1</boolean></value></param>",
        "</params>",
        "</methodCall>",
    ]
    return "".join(line + "\n" for line in lines).strip()


def set_categories_text(post_id, user, password, categories):
    lines = [
        '<?xml version="1.0"?>',
        "<methodCall>",
        "<methodName>mt.setPostCategories</methodName>",
        "<params>",
        "<param><value><string>%d</string></value></param>" % post_id,
        "<param><value><string>" + escape(user) + "</string></value></param>",
        "<param><value><string>" + escape(password) + "</string></value></param>",
        "<param><value>",
        "<array><data>",
    ]
    for cat in categories:
        lines += ["<value><struct><member>", "<name>categoryId</name>",
                  "<value><string>" + escape(cat) + "</string></value>", "</member></struct></value>"]
    lines += ["</data></array></value></param>", "</params>", "</methodCall>"]
    return "".join(line + "\n" for line in lines).strip()


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run(site):
    port = int(site["PORT"])
    user, password = site["USER"], site["PASSWORD"]
    check(" " in password and "&" in password and "'" in password, "the test password lost its tricky characters")
    cat_ids = site["CATEGORY_IDS"].split(",")
    cat_names = site["CATEGORY_NAMES"].split("|")
    check(len(cat_ids) == 2 and len(cat_names) == 2, "two categories expected: %r" % site)

    title = "Tom & Jerry's \"Smoke\" <Test>"
    header = '<h3 class="post-title"><a href="http://127.0.0.1/page.html">' + title + "</a></h3>"
    body = "<p>First paragraph &amp; more.</p>"
    content = escape("<title>" + title + "</title>" + header + body)

    # The Host the engine sends carries no port; the site must answer all the same.
    status, headers, answer = call(port, new_post_text(user, password, content))
    check(status == 200, "newPost: HTTP %d" % status)
    check(b"<fault>" not in answer, "newPost fault: %r" % answer)
    check(b"\r" not in answer, "answers have LF line ends")
    match = re.search(rb"^\s*<int>(\d+)</int>$", answer, re.M)
    check(match is not None, "newPost answer without an <int> line: %r" % answer)
    post_id = int(match.group(1))

    status, _, answer = call(port, set_categories_text(post_id, user, password, cat_ids))
    check(status == 200 and b"<boolean>1</boolean>" in answer, "setPostCategories: %d %r" % (status, answer))

    proxy = xmlrpc.client.ServerProxy(site["XMLRPC"])
    post = proxy.metaWeblog.getPost(str(post_id), user, password)
    check(post["title"] == title, "title read back: %r" % post["title"])
    check("<title>" not in post["description"], "the <title> element stays out of the body")
    check(header in post["description"] and body in post["description"],
          "content read back: %r" % post["description"])
    check(sorted(post["categories"]) == sorted(cat_names), "categories read back: %r" % post["categories"])
    check(post["link"].startswith(site["URL"] + "/"), "post link on the site's address: %r" % post["link"])

    # Pages of the site answer on this port instead of redirecting to the port-less address.
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    conn.request("GET", "/?p=%d" % post_id, headers={"Host": "127.0.0.1:%d" % port})
    resp = conn.getresponse()
    resp.read()
    conn.close()
    check(resp.status == 200, "GET of the post: HTTP %d %r" % (resp.status, resp.getheader("Location")))

    status, _, answer = call(port, new_post_text(user, password + "x", content))
    check(status == 200, "a wrong password still answers HTTP 200, not %d" % status)
    check(b"<fault>" in answer and b"<int>403</int>" in answer, "wrong password: %r" % answer)


def main():
    if subprocess.call(["bash", WP, "check"]) != 0:
        print("WordPress packages missing (scripts/deps.sh test installs them): skipped")
        return SKIP
    cache = sys.argv[1] if len(sys.argv) > 1 else ""
    state = tempfile.mkdtemp(prefix="quillmere-wp-")
    try:
        started = subprocess.run(["bash", WP, "start", state] + ([cache] if cache else []),
                                 stdout=subprocess.PIPE, text=True)
        try:
            lines = started.stdout.splitlines()
            check(started.returncode == 0, "wp.sh start failed")
            check(lines and lines[0].startswith("PORT "), "first line not PORT: %r" % lines[:1])
            site = dict(line.split(" ", 1) for line in lines if " " in line)
            run(site)
        finally:
            subprocess.call(["bash", WP, "stop", state])
    except AssertionError as failure:
        print("FAILED:", failure)
        for name in ("php-error.log", "nginx-error.log"):
            path = os.path.join(state, "logs", name)
            if os.path.exists(path):
                print("---", name)
                print(open(path, errors="replace").read()[-3000:])
        return 1
    finally:
        shutil.rmtree(state, ignore_errors=True)
    print("WordPress smoke test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
