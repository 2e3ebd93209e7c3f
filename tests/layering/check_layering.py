#!/usr/bin/env python3
"""Checks that every source file under src/ includes only headers of folders it may use, and
that no code reads a failure's text for its meaning (callers compare codes).

The arrows: app, cli -> core; inside the core harvest, posting -> urls -> project -> common and
harvest, posting -> web, html -> common. The core includes no Qt header, and only the platform
layer (src/common/platform*) includes POSIX headers.

Locks stay inside their owners: a header names a mutex or a lock only in a class's private or
protected part (the owner's own members), never in a public signature or a free function, so
callers use operations and never lock anything themselves; and no "dataMutex" exists anywhere.

Usage: check_layering.py [--platform-layer] SRC_DIR
  --platform-layer  also refuse POSIX headers (unistd.h, fcntl.h, sys/*.h) in the core outside
                    src/common/platform*
Exit 0 when clean, 1 with one line per offending include, 2 on a usage error.
"""
import pathlib
import re
import sys

CORE = ["common", "html", "web", "project", "urls", "harvest", "posting"]
ALLOWED = {
    "common": {"common"},
    "html": {"html", "common"},
    "web": {"web", "common"},
    "project": {"project", "common"},
    "urls": {"urls", "project", "common"},
    "harvest": {"harvest", "urls", "project", "web", "html", "common"},
    "posting": {"posting", "urls", "project", "web", "html", "common"},
    "cli": {"cli", *CORE},
    "app": {"app", *CORE},
}
# System headers that belong to the platform layer alone.
POSIX = re.compile(r"^(unistd\.h|fcntl\.h|sys/.*)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = {".h", ".hpp", ".cpp", ".cc", ".c"}
# A failure's text compared or searched: the code says what happened, the text is for people.
READS_TEXT = re.compile(r"\.(error\(\)|detail)\s*(==|!=)|\.error\(\)\.(find|rfind|starts_with|ends_with|contains|compare|substr)\(")
# The window translates core messages by code, never by matching their texts.
MATCHES_TEXT = re.compile(r"\bQRegularExpression\b")


def problems(src, platform_layer):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        rel = path.relative_to(src)
        folder = rel.parts[0] if len(rel.parts) > 1 else None
        if folder not in ALLOWED:
            continue
        core = folder in CORE
        platform = folder == "common" and path.name.startswith("platform")
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            where = f"src/{rel.as_posix()}:{number}"
            code = line.split("//", 1)[0]
            if READS_TEXT.search(code):
                found.append(f"{where}: a failure's text is read; compare its code()")
            if rel.as_posix().startswith("app/core_text.") and MATCHES_TEXT.search(code):
                found.append(f"{where}: core messages are translated by code, not by matching their text")
            m = INCLUDE.match(line)
            if not m:
                continue
            quote, header = m.groups()
            if quote == '"' and "/" in header:
                target = header.split("/", 1)[0]
                if target in ALLOWED and target not in ALLOWED[folder]:
                    found.append(f"{where}: {folder} may not include {header}")
            elif quote == "<" and core:
                if re.match(r"^Q[A-Za-z]*(/|$)", header):
                    found.append(f"{where}: the core includes no Qt header ({header})")
                elif platform_layer and POSIX.match(header) and not platform:
                    found.append(f"{where}: {header} belongs in src/common/platform")
    return found


LOCK_TYPE = re.compile(
    r"\bstd::(?:recursive_timed_mutex|recursive_mutex|shared_timed_mutex|shared_mutex|timed_mutex|mutex"
    r"|lock_guard|unique_lock|scoped_lock|shared_lock)\b"
)
CLASS_OPEN = re.compile(r"^\s*(?:template\s*<[^>]*>\s*)?(class|struct)\s+\w+[^;(]*$")
ACCESS = re.compile(r"^\s*(public|private|protected)\s*:")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return [re.sub(r"//.*$", "", line) for line in text.splitlines()]


def lock_problems(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        rel = f"src/{path.relative_to(src).as_posix()}"
        raw = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(raw.splitlines(), 1):
            if "dataMutex" in line:
                found.append(f"{rel}:{number}: dataMutex is gone; use the owners' operations")
        if path.suffix not in {".h", ".hpp"}:
            continue
        # Scopes: [kind, access]; kind "class" for a class body, "other" for anything else.
        scopes = []
        pending = None  # a class head waiting for its brace
        for number, line in enumerate(strip_comments(raw), 1):
            m = ACCESS.match(line)
            if m:
                for scope in reversed(scopes):
                    if scope[0] == "class":
                        scope[1] = m.group(1)
                        break
            head = CLASS_OPEN.match(line)
            if head:
                pending = "public" if head.group(1) == "struct" else "private"
            access = next((s[1] for s in reversed(scopes) if s[0] == "class"), "public")
            if LOCK_TYPE.search(line) and access == "public" and not (head and "{" not in line):
                found.append(f"{rel}:{number}: a lock in a public part of a header "
                             f"({LOCK_TYPE.search(line).group(0)}); keep it private to its owner")
            for ch in line:
                if ch == "{":
                    scopes.append(["class", pending] if pending else ["other", None])
                    pending = None
                elif ch == "}" and scopes:
                    scopes.pop()
            if ";" in line and "{" not in line:
                pending = None
    return found


def main():
    args = sys.argv[1:]
    platform_layer = "--platform-layer" in args
    args = [a for a in args if a != "--platform-layer"]
    if len(args) != 1 or not pathlib.Path(args[0]).is_dir():
        print(__doc__.split("Usage:")[1].strip(), file=sys.stderr)
        return 2
    found = problems(pathlib.Path(args[0]), platform_layer) + lock_problems(pathlib.Path(args[0]))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
