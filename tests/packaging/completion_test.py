#!/usr/bin/env python3
"""The shell completion offers the commands of --help, their options and project files.

Usage: completion_test.py PACKAGING_DIR QUILLMERE_CLI
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

PACKAGING, CLI = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
BASH = os.path.join(PACKAGING, "completion", "quillmere-cli.bash")
ZSH = os.path.join(PACKAGING, "completion", "_quillmere-cli")

PROBE = r'''
source "$1"; shift
COMP_WORDS=(quillmere-cli "$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
_quillmere_cli
printf '%s\n' "${COMPREPLY[@]}"
'''


def help_commands():
    text = subprocess.run([CLI, "--help"], capture_output=True, text=True, check=True).stdout
    block = text.split("commands:\n", 1)[1]
    found = []
    for line in block.splitlines():
        for alternative in re.sub(r"\[[^]]*\]", "", line).strip().split(" | "):
            if alternative.split():  # not a continuation line of options
                found.append(alternative.split()[0])
    return sorted(set(found))


class BashCompletionTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.dir = scratch.name
        for name in ("news.qup", "shop.qup", "notes.txt", "sub/old.qup"):
            path = os.path.join(self.dir, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").close()

    def complete(self, *words):
        result = subprocess.run(["bash", "--norc", "-c", PROBE, "probe", BASH, *words],
                                capture_output=True, text=True, cwd=self.dir)
        self.assertEqual(result.stderr, "")
        return sorted(line for line in result.stdout.splitlines() if line)

    def test_commands_are_those_of_help(self):
        self.assertEqual(self.complete(""), help_commands())
        self.assertEqual(self.complete("--seed", "3", ""), help_commands())
        self.assertEqual(self.complete("--raw", ""), help_commands())

    def test_offers(self):
        cases = [
            (["-"], ["--help", "--raw", "--seed", "--version"]),
            (["project", ""], ["new", "set", "show"]),
            (["urls", ""], ["add", "delete", "import", "list", "requeue"]),
            (["project", "show", ""], ["news.qup", "shop.qup", "sub/"]),
            (["project", "show", "news.qup", "-"], ["--show-passwords"]),
            (["project", "set", "news.qup", "p"], ["pass=", "pb=", "pw="]),
            (["account", ""], ["connect", "set", "show"]),
            (["account", "set", "news.qup", ""], ["Blogger", "Ghost", "Mastodon", "Micropub", "WordPress"]),
            (["account", "set", "news.qup", "micropub", "c"], ["categories=", "client="]),
            (["account", "connect", "news.qup", ""], ["Micropub"]),
            (["account", "set", "news.qup", "ghost", "k"], ["key="]),
            (["account", "set", "news.qup", "mastodon", "t"], ["token="]),
            (["urls", "list", "news.qup", "--sort", ""], ["ID", "Last Visit", "URL"]),
            (["urls", "import", "news.qup", ""], ["news.qup", "notes.txt", "shop.qup", "sub/"]),
            (["run", "news.qup", "--f"], ["--forever"]),
            (["run", "news.qup", "--wait", ""], []),
            (["run", "news.qup", "--wait", "5", "s"], ["shop.qup", "sub/"]),
            (["run", "sub/"], ["sub/old.qup"]),
            (["preview", "news.qup", "--ping-u"], ["--ping-url"]),
            (["harvest", "news.qup", "http://a.example/", "--s"], ["--single", "--sitemap"]),
            (["harvest", "news.qup", "http://a.example/", "--max-pages", ""], []),
            (["blogger", ""], ["connect"]),
            (["blogger", "connect", "n"], ["news.qup"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(*words), expected)


class ZshCompletionTest(unittest.TestCase):
    def test_parses_and_names_the_commands_of_help(self):
        if not shutil.which("zsh"):
            self.skipTest("zsh is not installed")
        subprocess.run(["zsh", "-n", ZSH], check=True)
        with open(ZSH, encoding="utf-8") as f:
            text = f.read()
        block = text.split("commands=(", 1)[1].split(")", 1)[0]
        named = sorted(re.findall(r"^\s*'([a-z]+):", block, re.M))
        self.assertEqual(named, help_commands())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
