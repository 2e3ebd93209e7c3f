#!/usr/bin/env python3
"""Checks that every source file under src/ includes only headers of folders it may use.

The arrows: app, cli -> core; inside the core harvest, posting -> urls -> project -> common and
harvest, posting -> web, html -> common. The core includes no Qt header, and only the platform
layer (src/common/platform*) includes POSIX headers.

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
            m = INCLUDE.match(line)
            if not m:
                continue
            quote, header = m.groups()
            where = f"src/{rel.as_posix()}:{number}"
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


def main():
    args = sys.argv[1:]
    platform_layer = "--platform-layer" in args
    args = [a for a in args if a != "--platform-layer"]
    if len(args) != 1 or not pathlib.Path(args[0]).is_dir():
        print(__doc__.split("Usage:")[1].strip(), file=sys.stderr)
        return 2
    found = problems(pathlib.Path(args[0]), platform_layer)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
