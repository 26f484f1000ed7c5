"""Runs the real wadshell in a private tmux server, as a user would.

Each Session gets its own tmux socket (-L), no configuration (-f /dev/null),
a fixed 80x25 window and a scratch folder as the current directory.
"""
import os
import re
import shutil
import subprocess
import tempfile
import time
import uuid

WADSHELL = os.environ.get("WADSHELL", os.path.join(os.path.dirname(__file__), "../../build/wadshell"))
MAKE_FIXTURE = os.environ.get("MAKE_FIXTURE", os.path.join(os.path.dirname(__file__), "../../build/tests/make_fixture"))


def make_fixture(name, directory):
    """Writes the named fixture archive as directory/ZOK_P1.WAD."""
    subprocess.run([MAKE_FIXTURE, name, directory], check=True)


class Session:
    def __init__(self, folder=None, fixture=None, width=80, height=25, env=None, command=None):
        self.socket = "wadtest-" + uuid.uuid4().hex[:10]
        self.own_folder = folder is None
        self.folder = folder or tempfile.mkdtemp(prefix="wadshell-e2e-")
        if fixture:
            make_fixture(fixture, self.folder)
        self.width, self.height = width, height
        environment = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        environment.update(env or {})
        self.env_args = []
        for key, value in environment.items():
            self.env_args += ["-e", f"{key}={value}"]
        self.command = command or os.path.abspath(WADSHELL)

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              check=check, capture_output=True, text=True)

    def start(self, shell_first=False):
        """Starts the program; with shell_first, starts sh and types the command,
        so the pane survives the program's end and the prompt can be checked."""
        if shell_first:
            self.tmux("new-session", "-d", "-x", str(self.width), "-y", str(self.height),
                      "-c", self.folder, *self.env_args, "sh")
            self.tmux("set-option", "-g", "status", "off")
            self.tmux("resize-window", "-x", str(self.width), "-y", str(self.height))
            self.send_literal(f"PS1='$ '; cd {self.folder}; {self.command}; echo \"exit=$?\"")
            self.send("Enter")
        else:
            self.tmux("new-session", "-d", "-x", str(self.width), "-y", str(self.height),
                      "-c", self.folder, *self.env_args, self.command)
            self.tmux("set-option", "-g", "status", "off")
            self.tmux("set-option", "-g", "remain-on-exit", "on")
            self.tmux("resize-window", "-x", str(self.width), "-y", str(self.height))
        return self

    def send(self, *keys):
        self.tmux("send-keys", "-t", "0", *keys)

    def send_literal(self, text):
        self.tmux("send-keys", "-t", "0", "-l", text)

    def capture(self, escapes=False):
        args = ["capture-pane", "-p", "-t", "0"]
        if escapes:
            args.append("-e")
        return self.tmux(*args).stdout

    def lines(self):
        return self.capture().split("\n")

    def wait_for(self, pattern, timeout=10.0, escapes=False):
        """Waits until the pane shows text matching the regular expression; returns the capture."""
        deadline = time.time() + timeout
        text = ""
        while time.time() < deadline:
            text = self.capture(escapes)
            if re.search(pattern, text):
                return text
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {pattern!r}; pane shows:\n{text}")

    def wait_gone(self, pattern, timeout=10.0):
        """Waits until no part of the pane matches the regular expression."""
        deadline = time.time() + timeout
        text = ""
        while time.time() < deadline:
            text = self.capture()
            if not re.search(pattern, text):
                return text
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {pattern!r} to go; pane shows:\n{text}")

    def pane_pid(self):
        return int(self.tmux("display-message", "-p", "-t", "0", "#{pane_pid}").stdout.strip())

    def program_pid(self):
        """The wadshell process in the pane (the pane's process, or its child under sh)."""
        pid = self.pane_pid()
        out = subprocess.run(["pgrep", "-P", str(pid), "-f", "wadshell"], capture_output=True, text=True)
        pids = [int(p) for p in out.stdout.split()]
        return pids[0] if pids else pid

    def pane_dead(self):
        return self.tmux("display-message", "-p", "-t", "0", "#{pane_dead}").stdout.strip() == "1"

    def wait_exit(self, timeout=10.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.pane_dead():
                return
            time.sleep(0.05)
        raise AssertionError("program did not end; pane shows:\n" + self.capture())

    def stop(self):
        self.tmux("kill-server", check=False)
        if self.own_folder:
            shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
