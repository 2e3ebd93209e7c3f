#!/usr/bin/env python3
"""The Debian package: built from the build tree with CPack, unpacked into a scratch root, its
programs run from there; lintian finds no error and appstreamcli accepts the metainfo.

Usage: package_test.py BUILD_DIR CPACK
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD, CPACK = sys.argv[1], sys.argv[2]

EXPECTED = [
    "usr/bin/quillmere",
    "usr/bin/quillmere-cli",
    "usr/share/man/man1/quillmere.1.gz",
    "usr/share/man/man1/quillmere-cli.1.gz",
    "usr/share/bash-completion/completions/quillmere-cli",
    "usr/share/zsh/vendor-completions/_quillmere-cli",
    "usr/lib/systemd/user/quillmere-posting@.service",
    "usr/share/applications/quillmere.desktop",
    "usr/share/metainfo/org.quillmere.Quillmere.metainfo.xml",
    "usr/share/quillmere/help.html",
    "usr/share/quillmere/help.de.html",
    "usr/share/quillmere/help.css",
] + [
    f"usr/share/quillmere/images/{lang}-{page}.png" for lang in ("en", "de") for page in ("account-settings", "url-list")
] + [
    "usr/share/doc/quillmere/copyright",
    "usr/share/doc/quillmere/changelog.gz",
    "usr/share/icons/hicolor/scalable/apps/quillmere.svg",
] + [f"usr/share/icons/hicolor/{s}x{s}/apps/quillmere.png" for s in (16, 22, 24, 32, 48, 64, 128, 256)]


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quillmere-package-")
        # The build tree is up to date when ctest runs, so CPack only installs and packs.
        result = subprocess.run([CPACK, "-G", "DEB", "-B", cls.scratch], cwd=BUILD, capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError(result.stdout + result.stderr)
        debs = glob.glob(os.path.join(cls.scratch, "*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"expected one package, found {debs}")
        cls.deb = debs[0]
        cls.root = os.path.join(cls.scratch, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_holds_what_a_user_needs(self):
        missing = [p for p in EXPECTED if not os.path.isfile(os.path.join(self.root, p))]
        self.assertEqual(missing, [])
        self.assertEqual(self.field("Package"), "quillmere")

    def test_depends_on_the_shared_libraries_it_links(self):
        # libcurl among them, though it is opened at run time rather than linked.
        depends = self.field("Depends")
        for library in ("libc6", "libcurl4", "libsqlite3", "libsodium", "libgumbo", "libqt6widgets6"):
            self.assertIn(library, depends)

    def test_installed_programs_run(self):
        env = {**os.environ, "QT_QPA_PLATFORM": "offscreen"}
        env.pop("LD_LIBRARY_PATH", None)
        bin_dir = os.path.join(self.root, "usr", "bin")
        cli = subprocess.run([os.path.join(bin_dir, "quillmere-cli"), "--help"], capture_output=True, text=True, env=env)
        self.assertEqual(cli.returncode, 0, cli.stderr)
        self.assertIn("commands:", cli.stdout)
        app = subprocess.run([os.path.join(bin_dir, "quillmere"), "--version"], capture_output=True, text=True, env=env)
        self.assertEqual(app.returncode, 0, app.stderr)
        self.assertTrue(app.stdout.startswith("quillmere " + self.field("Version")), app.stdout)

    def test_lintian_finds_no_error(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed")
        result = subprocess.run(["lintian", "--no-tag-display-limit", self.deb], capture_output=True, text=True)
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], result.stdout)

    def test_metainfo_is_valid(self):
        if not shutil.which("appstreamcli"):
            self.skipTest("appstreamcli is not installed")
        metainfo = os.path.join(self.root, "usr/share/metainfo/org.quillmere.Quillmere.metainfo.xml")
        result = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
