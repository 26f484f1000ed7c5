"""The Debian package: cpack -G DEB from the build, its control fields and
dependencies, and its files unpacked into a scratch root, where the shell it
holds plays the demo it holds. Nothing is installed on the machine itself."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from installed_checks import InstalledChecks, project_version


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def owning_package(library):
    """The package that owns a shared library, looked up under both spellings
    of a merged /usr (dpkg knows each file under the name it was unpacked to)."""
    real = os.path.realpath(library)
    candidates = {library, real}
    for path in list(candidates):
        candidates.add(path[4:] if path.startswith("/usr/") else "/usr" + path)
    for path in candidates:
        r = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True)
        if r.returncode == 0:
            return r.stdout.split(":")[0].split(",")[0].strip()
    raise AssertionError(f"no package owns {library}")


class PackageTest(InstalledChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="wadshell-package-")
        out = os.path.join(cls.folder, "out")
        build = os.environ["WADSHELL_BUILD_DIR"]
        subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"),
                        "-G", "DEB", "-B", out], check=True, capture_output=True, cwd=build)
        debs = [n for n in os.listdir(out) if n.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(out, debs[0])
        root = os.path.join(cls.folder, "root")
        run("dpkg-deb", "-x", cls.deb, root)
        cls.prefix = os.path.join(root, "usr")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_control_fields_and_dependencies(self):
        architecture = run("dpkg", "--print-architecture").strip()
        self.assertEqual(os.path.basename(self.deb),
                         f"wadshell_{project_version()}_{architecture}.deb")
        self.assertEqual(self.field("Package"), "wadshell")
        self.assertEqual(self.field("Version"), project_version())
        self.assertEqual(self.field("Architecture"), architecture)
        depends = {re.sub(r"\s*\(.*\)", "", d).strip() for d in self.field("Depends").split(",")}
        # Every library the packaged programs and wadpack's picture plugin load
        # comes from a package it depends on.
        needed = set()
        for path in (self.installed("bin", "wadshell"), self.installed("bin", "wadpack"),
                     self.installed("libexec", "wadpack", "wadpack-png.so")):
            direct = re.findall(r"NEEDED\s+(\S+)", run("objdump", "-p", path))
            listing = run("ldd", path)
            found = dict(re.findall(r"^\s*(\S+) => (/\S+)", listing, re.M))
            # The loader itself is listed by its path alone.
            found.update({os.path.basename(p): p for p in re.findall(r"^\s*(/\S+) \(", listing, re.M)})
            for soname in direct:
                needed.add(owning_package(found[soname]))
        self.assertTrue(needed, "ldd found no libraries")
        self.assertLessEqual(needed, depends)
        # And every dependency is a package this machine has installed.
        for package in depends:
            status = run("dpkg-query", "-W", "-f=${Status}", package)
            self.assertEqual(status, "install ok installed", package)

    def test_lintian_finds_no_error_or_warning(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed")
        r = subprocess.run(["lintian", "--pedantic", "--info", "--no-tag-display-limit",
                            self.deb], capture_output=True, text=True)
        found = [line for line in r.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(found, [], r.stdout)
        # No maintainer scripts: nothing for the linker's cache (the picture
        # plugin is no library on its path), so removing leaves nothing behind.
        control = run("dpkg-deb", "-I", self.deb)
        for script in ("postinst", "postrm", "preinst", "prerm"):
            self.assertNotRegex(control, rf"\b{script}\b")


if __name__ == "__main__":
    unittest.main()
