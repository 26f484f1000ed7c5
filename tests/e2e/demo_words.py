"""What the demo tells its user, read from its sources as the user reads them
on the screen: the wadpack lines of the manual and of the exit screen (its
colour codes and frame taken away), and the manual's promise for each key."""
import os
import re
import subprocess

COMMAND = re.compile(r"^\s*(wadpack \S.*?)(?:\s{2,}|$)")


def shown_commands(demo_folder):
    commands = []
    with open(os.path.join(demo_folder, "manual.txt"), encoding="utf-8") as f:
        for line in f:
            m = COMMAND.match(line)
            if m:
                commands.append(m.group(1))
    with open(os.path.join(demo_folder, "exit.txt"), encoding="utf-8") as f:
        for line in f:
            shown = re.sub(r"~(.)", lambda m: m.group(1) if m.group(1) == "~" else "", line)
            m = COMMAND.match(shown.replace("║", " "))
            if m:
                commands.append(m.group(1))
    return commands


KEY_LINE = re.compile(r"^  (\S+)\s{2,}(\S.*)$")
CONTINUED = re.compile(r"^ {7}(\S.*)$")


def key_promises(demo_folder):
    """The manual's table of the demo's keys: {key: what the manual says it
    does}, its continued lines joined."""
    promises, key, inside = {}, None, False
    with open(os.path.join(demo_folder, "manual.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.strip() == "THE KEYS OF THIS DEMO":
                inside = True
                continue
            if not inside:
                continue
            m, more = KEY_LINE.match(line), CONTINUED.match(line)
            if m:
                key = m.group(1)
                promises[key] = m.group(2)
            elif more and key:
                promises[key] += " " + more.group(1)
            elif promises and not line.strip():
                break
    return promises


def run_as_shown(test, commands, folder, path):
    """Runs each command as a user types it, in `folder` with `path` first on
    PATH, and checks that each succeeds."""
    env = dict(os.environ, PATH=path + os.pathsep + os.environ.get("PATH", ""))
    # A command both texts show is typed once: unpack refuses a folder it filled already.
    for command in dict.fromkeys(commands):
        r = subprocess.run(command, shell=True, cwd=folder, env=env, capture_output=True, text=True)
        test.assertEqual(r.returncode, 0, f"{command}\n{r.stdout}{r.stderr}")
