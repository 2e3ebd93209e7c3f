#!/usr/bin/env python3
"""The shell completion offers exactly the declared commands and options, and project files.

Usage: completion_test.py PACKAGING_DIR QUILLMERE_CLI
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import declarations

PACKAGING, CLI = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
BASH = os.path.join(PACKAGING, "completion", "quillmere-cli.bash")
ZSH = os.path.join(PACKAGING, "completion", "_quillmere-cli")

# The completion asks quillmere-cli itself (found on the PATH) about services and their fields.
PROBE = r'''
PATH="$(dirname "$2"):$PATH"; source "$1"; shift 2
COMP_WORDS=(quillmere-cli "$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
_quillmere_cli
printf '%s\n' "${COMPREPLY[@]}"
'''


# What a probe types for an argument of each kind.
SAMPLE = {"file": "news.qup", "url": "http://a.example/", "number": "1"}


def help_commands():
    return sorted(declarations.load(CLI).names())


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
        result = subprocess.run(["bash", "--norc", "-c", PROBE, "probe", BASH, CLI, *words],
                                capture_output=True, text=True, cwd=self.dir)
        self.assertEqual(result.stderr, "")
        return sorted(line for line in result.stdout.splitlines() if line)

    def test_commands_are_those_of_help(self):
        self.assertEqual(self.complete(""), help_commands())
        self.assertEqual(self.complete("--seed", "3", ""), help_commands())
        self.assertEqual(self.complete("--raw", ""), help_commands())

    def test_offers_exactly_the_declared_commands_and_options(self):
        decl = declarations.load(CLI)
        self.assertEqual(self.complete("-"), sorted(decl.globals))
        for name in decl.names():
            if decl.subs(name):
                with self.subTest(command=name):
                    self.assertEqual(self.complete(name, ""), sorted(decl.subs(name)))
        for command, declared in decl.commands.items():
            # After the command's required arguments, "--" is completed to its options.
            words = command.split()
            for _, kind, presence, _, _ in declared["arguments"]:
                if presence == "required":
                    words.append(SAMPLE.get(kind, "x"))
            with self.subTest(command=command):
                self.assertEqual(self.complete(*words, "--"), sorted(decl.options(command)))

    def test_offers_the_values_of_each_settings_flag(self):
        decl = declarations.load(CLI)
        for words in (["run", "news.qup"], ["harvest", "news.qup", "http://a.example/"]):
            flagged = decl.flagged_settings(words[0])
            self.assertTrue(flagged)
            for flag, s in flagged.items():
                with self.subTest(flag=flag):
                    offered = sorted(s["values"].split("|")) if s["values"] else []
                    self.assertEqual(self.complete(*words, flag, ""), offered)

    def test_offers_the_services_and_fields_the_program_declares(self):
        decl = declarations.load(CLI)
        services = decl.choices("account set", "SERVICE")
        self.assertEqual(sorted(services), sorted(decl.fields))
        self.assertEqual(self.complete("account", "set", "news.qup", ""), sorted(services))
        self.assertEqual(self.complete("account", "connect", "news.qup", ""),
                         sorted(decl.choices("account connect", "SERVICE")))
        for service, fields in decl.fields.items():
            for typed in (service, service.lower()):
                with self.subTest(service=typed):
                    self.assertEqual(self.complete("account", "set", "news.qup", typed, ""),
                                     sorted(f + "=" for f in fields))
                    self.assertEqual(self.complete("account", "set", "news.qup", typed, "url=x", ""),
                                     sorted(f + "=" for f in fields))
        # A program that cannot be asked leaves nothing to offer, and no error on the terminal.
        result = subprocess.run(["bash", "--norc", "-c", PROBE.replace('PATH="$(dirname "$2"):$PATH"; ', ""),
                                 "probe", BASH, "/nonexistent/quillmere-cli", "account", "set", "news.qup", ""],
                                capture_output=True, text=True, cwd=self.dir, env={"PATH": "/usr/bin:/bin"})
        self.assertEqual((result.stdout.strip(), result.stderr), ("", ""))

    def test_offers(self):
        cases = [
            (["-"], ["--help", "--raw", "--seed", "--version"]),
            (["project", ""], ["new", "set", "show"]),
            (["urls", ""], ["add", "delete", "import", "list", "requeue"]),
            (["project", "show", ""], ["news.qup", "shop.qup", "sub/"]),
            (["project", "show", "news.qup", "-"], ["--options", "--show-passwords"]),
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

    def test_settings_flags_carry_the_help_and_values_of_their_settings(self):
        decl = declarations.load(CLI)
        with open(ZSH, encoding="utf-8") as f:
            text = f.read().replace("'\"'\"'", "\x01")  # a quote within a quoted word
        entry = r"'(?:\([^)]*\))?\*?(--[a-z][a-z0-9-]*)\[([^\]]*)\]([^']*)'"
        blocks = [
            (text.split("settings=(", 1)[1].split("\n  )", 1)[0], decl.flagged_settings("run", True)),
            (re.search(r"^ {8}harvest\)\n(.*?)^ {10};;", text, re.S | re.M).group(1),
             decl.flagged_settings("harvest")),
        ]
        for block, flagged in blocks:
            entries = {flag: (help.replace("\x01", "'"), rest) for flag, help, rest in re.findall(entry, block)}
            for flag, s in flagged.items():
                with self.subTest(flag=flag):
                    self.assertIn(flag, entries)
                    help, rest = entries[flag]
                    self.assertEqual(help, s["help"])
                    offered = re.search(r":\(([^)]*)\)$", rest)
                    self.assertEqual(offered.group(1).split() if offered else [],
                                     s["values"].split("|") if s["values"] else [])

    def test_names_exactly_the_declared_options(self):
        decl = declarations.load(CLI)
        with open(ZSH, encoding="utf-8") as f:
            text = f.read()
        option = r"'(?:\([^)]*\))?\*?(--[a-z][a-z0-9-]*)\["
        settings = set(re.findall(option, text.split("settings=(", 1)[1].split("\n  )", 1)[0]))
        top = text.split("_arguments -C", 1)[1].split("case $state", 1)[0]
        self.assertEqual(set(re.findall(option, top)), decl.globals)
        branches = re.findall(r"^ {8}([a-z|]+)\)\n(.*?)(?=^ {8}[a-z|]+\)\n|^ {6}esac)", text, re.S | re.M)
        self.assertEqual({n for names, _ in branches for n in names.split("|")}, decl.names())
        for names, branch in branches:
            for name in names.split("|"):
                with self.subTest(command=name):
                    offered = set(re.findall(option, branch))
                    if '"${settings[@]}"' in branch:
                        offered |= settings
                    self.assertEqual(offered, decl.options_of_name(name))
                    if decl.subs(name):
                        actions = re.findall(r"'1:action:\(([^)]*)\)'", branch)
                        self.assertEqual({s for a in actions for s in a.split()}, decl.subs(name))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
