"""What quillmere-cli declares of its commands (quillmere-cli --declarations), for the tests that
hold the man page and the shell completions to it."""
import re
import subprocess


class Declarations:
    def __init__(self, text):
        self.globals = set()
        self.commands = {}  # "project show" -> {"arguments": [...], "options": {name: group}}
        self.settings = {}  # "wait" -> {"type": "int", "default": "15", "range": "5..360", ...}
        self.fields = {}  # service -> its account fields, in order
        for line in text.splitlines():
            kind, command, *fields = line.split("\t")
            if kind == "command":
                self.commands[command] = {"arguments": [], "options": {}}
            elif kind == "argument":
                self.commands[command]["arguments"].append(fields)
            elif kind == "field":
                self.fields.setdefault(command, []).append(fields[0])
            elif kind == "option" and not command:
                self.globals.add(fields[0])
            elif kind == "option":
                self.commands[command]["options"][fields[0]] = fields[5]
            elif kind == "setting":
                self.settings[command] = dict(zip(("type", "default", "range", "values", "flag", "help", "group"),
                                                  fields))

    def choices(self, command, argument):
        """The values a choice argument of a command takes."""
        for name, _, _, _, choices in self.commands[command]["arguments"]:
            if name == argument:
                return [c for c in choices.split("|") if c]
        raise KeyError(argument)

    def names(self):
        return {c.split()[0] for c in self.commands}

    def subs(self, name):
        return {c.split()[1] for c in self.commands if c.split()[0] == name and " " in c}

    def options(self, command, grouped=None):
        """Every option of the command, or only those of a group ("") or of any group (True)."""
        return {o for o, g in self.commands[command]["options"].items()
                if grouped is None or (g if grouped is True else g == grouped)}

    def flagged_settings(self, command, grouped=None):
        """{flag: setting} of the settings whose flags the command takes (those of a group: True)."""
        options = self.options(command, grouped)
        return {s["flag"]: s for s in self.settings.values() if s["flag"] in options}

    def options_of_name(self, name):
        return set().union(*(self.options(c) for c in self.commands if c.split()[0] == name))


def load(cli):
    out = subprocess.run([cli, "--declarations"], capture_output=True, text=True, check=True).stdout
    return Declarations(out)


def options_in(text):
    """The long options a text names, man page escapes read (a font change is no part of a word)."""
    text = re.sub(r"\\f[BIRP]", "", text.replace("\\-", "-"))
    return set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*", text))
