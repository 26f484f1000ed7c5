"""Temporary files: two runs in one folder, a killed run's leftovers, and a
folder the shell cannot write."""
import glob
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import unittest

from tmuxlib import WADSHELL, Session, make_fixture

NOBODY = 65534
AS_NOBODY = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--"]


def temp_files(folder):
    return sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, "ntem*")))


class TempFilesTest(unittest.TestCase):
    def start(self, s, shell_first=True):
        s.start(shell_first)  # under sh the pane keeps what the run leaves, and its end
        s.wait_for(r"IRQ")
        s.send("5")
        s.wait_for(r"TEMP USER SCREEN")
        return s

    def quit(self, s):
        s.send("Escape")
        s.wait_for(r"TEMP EXIT SCREEN")
        s.wait_for(r"exit=0")

    def show_other_screen(self, s):
        s.send("s")
        s.wait_for(r"THE OTHER SCREEN")
        s.send("Space")
        s.wait_for(r"TEMP USER SCREEN")

    def test_two_runs_in_one_folder_keep_their_own_files(self):
        with Session(fixture="temp-files") as first:
            self.start(first)
            with Session(folder=first.folder) as second:
                self.start(second)
                self.assertEqual(temp_files(first.folder), ["ntem1.$$W", "ntem2.$$W"])
                self.show_other_screen(second)
                self.quit(second)
            self.assertEqual(temp_files(first.folder), ["ntem1.$$W"])
            # The first run reloads its user screen on every pass: had its file
            # gone, "Errorlevel 53" would stand there at once.
            first.assert_stays(r"TEMP USER SCREEN")
            self.show_other_screen(first)
            self.quit(first)
            self.assertEqual(temp_files(first.folder), [])

    def test_file_of_a_killed_run_is_reused(self):
        with Session(fixture="temp-files") as killed:
            self.start(killed, shell_first=False)  # sh would not outlive the raw terminal
            os.kill(killed.program_pid(), signal.SIGKILL)
            killed.wait_exit()
            self.assertEqual(temp_files(killed.folder), ["ntem1.$$W"])
            with Session(folder=killed.folder) as next_run:
                self.start(next_run)
                self.assertEqual(temp_files(killed.folder), ["ntem1.$$W"])
                self.quit(next_run)
            self.assertEqual(temp_files(killed.folder), [])

    def test_a_fifo_put_at_the_user_screens_file_is_refused(self):
        # The shell reads its user screen's file again as soon as it changes:
        # a FIFO there would hold that read for ever, and Esc with it.
        for how in ("fifo", "link to a fifo"):
            with self.subTest(how=how), Session(fixture="temp-files") as s:
                self.start(s)
                fifo = os.path.join(s.folder, "the.fifo")
                planted = os.path.join(s.folder, "planted")
                os.mkfifo(fifo)
                if how == "fifo":
                    os.rename(fifo, os.path.join(s.folder, "ntem1.$$W"))
                else:
                    os.symlink("the.fifo", planted)
                    os.rename(planted, os.path.join(s.folder, "ntem1.$$W"))
                s.wait_for(r"Errorlevel 75 occurred at")
                s.wait_for(r"exit=0")
                self.assertEqual(temp_files(s.folder), [])

    def run_in_folder_it_cannot_write(self, folder, prefix):
        """Plays the archive in `folder` twice (ended by Esc, then by an
        extraction the folder refuses) with TMPDIR a fresh folder; checks the
        temporary files were in a private folder there and nothing is left."""
        tmp = tempfile.mkdtemp(prefix="wadshell-e2e-tmp-")
        os.chmod(tmp, 0o1777)
        try:
            command = " ".join(["env", "-u", "XDG_RUNTIME_DIR", "TMPDIR=" + tmp, *prefix, WADSHELL])
            for end in ("quit", "refused extraction"):
                with self.subTest(end=end), Session(folder=folder, command=command) as s:
                    self.start(s)
                    private = glob.glob(os.path.join(tmp, "wadshell-*"))
                    self.assertEqual(len(private), 1, private)
                    self.assertEqual(stat.S_IMODE(os.stat(private[0]).st_mode), 0o700)
                    self.assertEqual(temp_files(private[0]), ["ntem1.$$W"])
                    self.assertEqual(temp_files(folder), [])
                    self.show_other_screen(s)
                    if end == "quit":
                        self.quit(s)
                    else:
                        s.send("x")  # the author's target stays where the author put it
                        s.wait_for(r"Errorlevel 70 occurred at")
                        s.wait_for(r"exit=0")
                    self.assertEqual(os.listdir(tmp), [])
                    self.assertEqual(temp_files(folder), [])
                    self.assertFalse(os.path.exists(os.path.join(folder, "out.bin")))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

    def test_read_only_mount(self):
        if os.geteuid() != 0:
            self.skipTest("mounting needs root")
        source = tempfile.mkdtemp(prefix="wadshell-e2e-src-")
        mount = tempfile.mkdtemp(prefix="wadshell-e2e-ro-")
        try:
            make_fixture("temp-files", source)
            if subprocess.run(["mount", "--bind", source, mount], capture_output=True).returncode:
                self.skipTest("no bind mounts here")
            try:
                if subprocess.run(["mount", "-o", "remount,bind,ro", mount],
                                  capture_output=True).returncode:
                    self.skipTest("no read-only remount here")
                self.run_in_folder_it_cannot_write(mount, [])
            finally:
                # Lazily: the panes' processes may still be leaving the folder.
                subprocess.run(["umount", "-l", mount], check=True)
        finally:
            shutil.rmtree(source, ignore_errors=True)
            os.rmdir(mount)

    def test_folder_an_unprivileged_user_cannot_write(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to become another user")
        if subprocess.run([*AS_NOBODY, WADSHELL, "--version"], capture_output=True).returncode:
            self.skipTest("the built program cannot be run as an unprivileged user here")
        folder = tempfile.mkdtemp(prefix="wadshell-e2e-")
        try:
            make_fixture("temp-files", folder)
            os.chmod(folder, 0o755)
            os.chmod(os.path.join(folder, "ZOK_P1.WAD"), 0o644)
            self.run_in_folder_it_cannot_write(folder, AS_NOBODY)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_a_tmpdir_others_may_write_without_the_sticky_bit_is_passed_over(self):
        # There anyone could swap the private folder for a link to another.
        if os.geteuid() != 0:
            self.skipTest("needs root to become another user")
        if subprocess.run([*AS_NOBODY, WADSHELL, "--version"], capture_output=True).returncode:
            self.skipTest("the built program cannot be run as an unprivileged user here")
        folder = tempfile.mkdtemp(prefix="wadshell-e2e-")
        tmp = tempfile.mkdtemp(prefix="wadshell-e2e-tmp-")
        try:
            make_fixture("temp-files", folder)
            os.chmod(folder, 0o755)
            os.chmod(os.path.join(folder, "ZOK_P1.WAD"), 0o644)
            os.chmod(tmp, 0o777)
            command = " ".join(["env", "-u", "XDG_RUNTIME_DIR", "TMPDIR=" + tmp, *AS_NOBODY,
                                WADSHELL])
            with Session(folder=folder, command=command) as s:
                self.start(s)
                self.assertEqual(os.listdir(tmp), [])
                self.assertEqual(temp_files(folder), [])
                self.show_other_screen(s)
                self.quit(s)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
            shutil.rmtree(tmp, ignore_errors=True)

    def test_another_users_file_in_a_shared_sticky_folder_is_passed_over(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to be two users")
        if subprocess.run([*AS_NOBODY, WADSHELL, "--version"], capture_output=True).returncode:
            self.skipTest("the built program cannot be run as an unprivileged user here")
        folder = tempfile.mkdtemp(prefix="wadshell-e2e-")
        try:
            make_fixture("temp-files", folder)
            os.chmod(folder, 0o1777)
            os.chmod(os.path.join(folder, "ZOK_P1.WAD"), 0o644)
            theirs = os.path.join(folder, "ntem1.$$W")
            open(theirs, "w").close()  # root's, empty, writable by all
            os.chmod(theirs, 0o666)
            with Session(folder=folder, command=" ".join([*AS_NOBODY, WADSHELL])) as s:
                self.start(s)
                self.assertEqual(temp_files(folder), ["ntem1.$$W", "ntem2.$$W"])
                self.assertEqual(os.stat(os.path.join(folder, "ntem2.$$W")).st_uid, NOBODY)
                self.show_other_screen(s)
                self.quit(s)
            self.assertEqual(temp_files(folder), ["ntem1.$$W"])
            self.assertEqual(os.stat(theirs).st_uid, 0)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
