#!/usr/bin/env python3
"""The layering check passes on the tree and catches includes planted against the arrows.

Faults are planted in a scratch copy of src/, never in the tree.
Usage: layering_test.py CHECK_SCRIPT SRC_DIR [--platform-layer]
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK, SRC = sys.argv[1], pathlib.Path(sys.argv[2])
PLATFORM_LAYER = "--platform-layer" in sys.argv[3:]


def run_check(src, *flags):
    return subprocess.run([sys.executable, CHECK, *flags, str(src)], capture_output=True, text=True)


class LayeringTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.copy = pathlib.Path(cls.scratch.name) / "src"
        shutil.copytree(SRC, cls.copy, ignore=shutil.ignore_patterns("*.png", "*.svg", "*.qrc"))

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def plant(self, name, line):
        """Appends line to a file of the scratch copy; undone when the test or subtest ends."""
        target = self.copy / name
        before = target.read_text() if target.exists() else None
        target.write_text((before or "") + line + "\n")
        self.addCleanup(lambda: target.write_text(before) if before is not None else target.unlink())

    def test_tree_passes(self):
        flags = ["--platform-layer"] if PLATFORM_LAYER else []
        result = run_check(SRC, *flags)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_planted_includes_fail(self):
        # (file, planted line, flags, expected message part); the first three go against the arrows.
        cases = [
            ("web/url.cpp", '#include "posting/worker.h"', [], "web may not include posting/worker.h"),
            ("common/text.h", '#include "project/blog.h"', [], "common may not include project/blog.h"),
            ("project/settings.cpp", '#include "harvest/links.h"', [], "project may not include harvest/links.h"),
            ("html/html_parser.cpp", '#  include "web/url.h"', [], "html may not include web/url.h"),
            ("posting/compose.cpp", '#include "app/dialogs.h"', [], "posting may not include app/dialogs.h"),
            ("cli/cli.cpp", '#include "app/tfmain.h"', [], "cli may not include app/tfmain.h"),
            ("urls/url_lists.cpp", "#include <QString>", [], "the core includes no Qt header"),
            ("harvest/links.cpp", "#include <unistd.h>", ["--platform-layer"], "unistd.h belongs in src/common/platform"),
            ("web/http_client.cpp", "#include <sys/stat.h>", ["--platform-layer"], "sys/stat.h belongs"),
            # Locks leaking out of their owners.
            ("project/shared_state.h", "class Planted {\npublic:\n    std::recursive_mutex& lockOf();\n};", [],
             "a lock in a public part of a header (std::recursive_mutex)"),
            ("harvest/feed_refresh.h", "void planted(std::mutex& m);", [], "a lock in a public part of a header"),
            ("posting/worker.h", "struct Planted {\n    std::unique_lock<std::mutex> held;\n};", [],
             "a lock in a public part of a header (std::unique_lock)"),
            ("urls/url_lists.cpp", "void planted(qm::SharedState& s) { s.dataMutex(); }", [], "dataMutex is gone"),
            ("urls/url_lists.cpp", 'bool x = s.error().rfind("The project file ", 0) == 0;', [],
             "a failure's text is read"),
            ("harvest/robots.cpp", "bool y = fetched.error() == kTooMany;", [], "a failure's text is read"),
            ("app/pages/url_page.cpp", "bool z = o.detail == kCancelled;", [], "a failure's text is read"),
            ("app/core_text.cpp", "#include <QRegularExpression>", [], "translated by code"),
        ]
        for name, line, flags, message in cases:
            with self.subTest(file=name, include=line):
                target = self.copy / name
                before = target.read_text()
                target.write_text(before + line + "\n")
                try:
                    result = run_check(self.copy, *flags)
                finally:
                    target.write_text(before)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"src/{name}:", result.stdout)
                self.assertIn(message, result.stdout)

    def test_allowed_includes_pass(self):
        # Includes along the arrows, POSIX headers in the platform layer and in the programs.
        cases = [
            ("posting/compose.cpp", '#include "urls/url_lists.h"'),
            ("harvest/links.cpp", '#include "html/html_parser.h"'),
            ("cli/cli.cpp", "#include <unistd.h>"),
            ("app/tfmain.cpp", '#include "posting/worker.h"'),
            # A lock of the owner's own, private or protected, and locks inside a .cpp.
            ("project/ledger.h", "class Planted {\n    std::mutex own_;\nprotected:\n    std::shared_mutex mine_;\n};"),
            ("posting/worker.cpp", "void planted() { static std::mutex m; std::lock_guard lock(m); }"),
        ]
        self.plant("common/platform_posix.cpp", "#include <fcntl.h>\n#include <sys/file.h>")
        for name, line in cases:
            self.plant(name, line)
        result = run_check(self.copy)
        self.assertEqual(result.returncode, 0, result.stdout)
        # The platform layer itself never trips the POSIX rule.
        self.assertNotIn("src/common/platform_posix.cpp", run_check(self.copy, "--platform-layer").stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
