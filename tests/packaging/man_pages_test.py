#!/usr/bin/env python3
"""The man pages say what the programs' --help says, and name exactly the commands and options
quillmere-cli declares.

Usage: man_pages_test.py DOCS_DIR QUILLMERE_CLI [QUILLMERE]
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import unittest

import declarations

DOCS, CLI = sys.argv[1], sys.argv[2]
APP = sys.argv[3] if len(sys.argv) > 3 else None


def help_commands(text):
    """{"project new", "urls add", "harvest", ...} from the "commands:" block of --help."""
    commands = set()
    lines = text.split("commands:\n", 1)[1].splitlines()
    for line in lines:
        if not line.startswith("  "):
            break
        for alternative in re.sub(r"\[[^]]*\]", "", line).strip().split(" | "):
            words = alternative.split()
            if not words:
                continue  # a continuation line of options
            if len(words) > 1 and re.fullmatch(r"[a-z]+(\|[a-z]+)*", words[1]):
                commands.update(f"{words[0]} {sub}" for sub in words[1].split("|"))
            else:
                commands.add(words[0])
    return commands


def man_section(page, name):
    match = re.search(r"^\.SH " + re.escape(name) + r"\n(.*?)(?=^\.SH |\Z)", page, re.S | re.M)
    return match.group(1) if match else ""


def man_commands(page):
    """The bold tags of the COMMANDS section's .TP entries."""
    tags = re.findall(r"^\.TP\n\\fB(.+?)\\f[RIP]", man_section(page, "COMMANDS"), re.M)
    return {tag.replace("\\-", "-") for tag in tags}


def differences(help_text, page):
    """Lines naming what one side has and the other lacks; empty when they agree."""
    found = []
    said, documented = help_commands(help_text), man_commands(page)
    found += [f"command in --help but not in the man page: {c}" for c in sorted(said - documented)]
    found += [f"command in the man page but not in --help: {c}" for c in sorted(documented - said)]
    missing = declarations.options_in(help_text) - declarations.options_in(page)
    found += [f"option in --help but not in the man page: {o}" for o in sorted(missing)]
    return found


def man_entries(section):
    """{flag: text} of a section's .TP entries: the flags their tags name (a .TQ continues the tag),
    and the text under the tag, man escapes read."""
    entries = {}
    for block in re.split(r"^\.TP\n", section, flags=re.M)[1:]:
        lines = block.splitlines()
        tag = [lines.pop(0)]
        while lines and lines[0] == ".TQ":
            tag += lines[:2]
            lines = lines[2:]
        text = re.sub(r"\\f[BIRP]", "", "\n".join(lines).replace("\\-", "-"))
        for flag in declarations.options_in("\n".join(tag)):
            entries[flag] = text
    return entries


def settings_differences(settings, section):
    """Lines naming each flag whose entry leaves out its setting's range or built-in value (as the
    settings table declares them); empty when they agree."""
    found = []
    entries = man_entries(section)
    for flag, s in sorted(settings.items()):
        text = entries.get(flag)
        if text is None:
            found.append(f"{flag}: no entry")
            continue
        if s["type"] == "int" and s["range"] and not s["values"]:
            least, most = s["range"].split("..")
            if f"{least} to {most}" not in text:
                found.append(f"{flag}: range {least} to {most} not stated")
        if s["type"] in ("int", "bool", "choice") and (s["range"] or s["values"]):
            if not re.search(r"(?<![\w.])" + re.escape(s["default"]) + r"(?![\w.])", text):
                found.append(f"{flag}: built-in value {s['default']} not stated")
    return found


def bold_words(text):
    """The words a piece of a man page sets in bold (\\fB...\\fR, .B, and .RB and .BR arguments)."""
    bold = []
    for span in re.findall(r"\\fB(.*?)\\f[RIP]", text):
        bold.append(span)
    for macro, args in re.findall(r"^\.(B|RB|BR) (.*)$", text, re.M):
        parts = shlex.split(args)
        first = {"B": 0, "RB": 1, "BR": 0}[macro]
        bold += parts if macro == "B" else parts[first::2]
    return {w for part in bold for w in re.findall(r"[\w-]+", part.replace("\\-", "-"))}


def read(name):
    with open(os.path.join(DOCS, name), encoding="utf-8") as f:
        return f.read()


def run(program, *args):
    result = subprocess.run([program, *args], capture_output=True, text=True, env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    assert result.returncode == 0, result.stderr
    return result.stdout


class ManPagesTest(unittest.TestCase):
    def test_cli_page_matches_help(self):
        self.assertEqual(differences(run(CLI, "--help"), read("quillmere-cli.1")), [])

    def test_cli_synopses_name_the_declared_commands_and_options(self):
        decl = declarations.load(CLI)
        page = read("quillmere-cli.1")
        synopses = {}
        for tag in re.findall(r"^\.TP\n(\\fB.+)$", man_section(page, "COMMANDS"), re.M):
            synopses[re.match(r"\\fB(.+?)\\f[RIP]", tag).group(1).replace("\\-", "-")] = tag
        self.assertEqual(sorted(synopses), sorted(decl.commands))
        grouped = set()
        for command, tag in synopses.items():
            with self.subTest(command=command):
                self.assertEqual(declarations.options_in(tag), decl.options(command, ""))
                in_group = decl.options(command, True)
                self.assertEqual("settings flags" in tag, bool(in_group))
                grouped |= in_group
        self.assertEqual(declarations.options_in(man_section(page, "SETTINGS FLAGS")), grouped)
        self.assertEqual(declarations.options_in(man_section(page, "OPTIONS")), decl.globals)

    def test_settings_flags_state_the_limits_and_built_in_values_of_their_settings(self):
        decl = declarations.load(CLI)
        settings = decl.flagged_settings("run", True)
        self.assertIn("--wait", settings)
        section = man_section(read("quillmere-cli.1"), "SETTINGS FLAGS")
        self.assertEqual(settings_differences(settings, section), [])
        # An entry out of step with the table is named.
        cases = [
            ("a changed limit", section.replace("5 to 360", "5 to 300"),
             ["--wait: range 5 to 360 not stated", "--wait2: range 5 to 360 not stated"]),
            ("a changed built-in value", section.replace("(1, the default)", "(0, the default)", 1),
             ["--never-twice: built-in value 1 not stated"]),
            ("a lost entry", re.sub(r"^\.TP\n\.BI \\-\\-pingwait .*\n.*\n", "", section, flags=re.M),
             ["--pingwait: no entry"]),
        ]
        for name, changed, expected in cases:
            with self.subTest(name):
                self.assertEqual(settings_differences(settings, changed), expected)

    def test_account_set_names_every_declared_service_and_field(self):
        decl = declarations.load(CLI)
        entry = re.search(r"^\.TP\n\\fBaccount set\\fR.*?(?=^\.TP)", read("quillmere-cli.1"), re.S | re.M).group(0)
        services = decl.choices("account set", "SERVICE")
        starts = []
        for service in services:
            with self.subTest(service=service):
                at = re.search(r"^\.B " + re.escape(service) + r"$", entry, re.M)
                self.assertIsNotNone(at, "the service is not in the man page")
                starts.append((at.start() if at else len(entry), service))
        starts.sort()
        for (start, service), (end, _) in zip(starts, starts[1:] + [(len(entry), "")]):
            bold = bold_words(entry[start:end])
            for field in decl.fields[service]:
                with self.subTest(service=service, field=field):
                    self.assertIn(field, bold)

    def test_app_page_matches_help(self):
        if not APP:
            self.skipTest("built without the window")
        page = read("quillmere.1")
        documented = declarations.options_in(man_section(page, "OPTIONS"))
        self.assertEqual(sorted(declarations.options_in(run(APP, "--help")) - documented), [])

    def test_a_command_out_of_step_is_named(self):
        help_text, page = run(CLI, "--help"), read("quillmere-cli.1")
        self.assertIn("urls list", help_commands(help_text))
        preview_entry = re.compile(r"^\.TP\n\\fBpreview\\fR.*?(?=^\.TP)", re.S | re.M)
        cases = [
            ("a new command with an option",
             help_text.replace("commands:\n", "commands:\n  archive FILE [--older-than]\n", 1), page,
             ["command in --help but not in the man page: archive",
              "option in --help but not in the man page: --older-than"]),
            ("a command the page lost", help_text, preview_entry.sub("", page, count=1),
             ["command in --help but not in the man page: preview"]),
            ("a command the program lost", re.sub(r"^  preview .*\n", "", help_text, flags=re.M), page,
             ["command in the man page but not in --help: preview"]),
        ]
        for name, said, documented, expected in cases:
            with self.subTest(name):
                self.assertEqual(differences(said, documented), expected)

    def test_pages_render_without_warnings(self):
        if not shutil.which("groff"):
            self.skipTest("groff is not installed")
        for name in ("quillmere-cli.1", "quillmere.1"):
            with self.subTest(page=name):
                result = subprocess.run(["groff", "-man", "-ww", "-z", os.path.join(DOCS, name)],
                                        capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
