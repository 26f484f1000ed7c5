"""cmake --install into a scratch prefix, then the installed programs run from there.

With INSTALLED_PREFIX set (for example /usr after installing the Debian
package), the same checks run on that installation instead.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

from installed_checks import InstalledChecks


class InstallTest(InstalledChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.environ.get("INSTALLED_PREFIX"):
            cls.prefix = os.environ["INSTALLED_PREFIX"]
            cls.through_dpkg = True
            return
        cls.folder = tempfile.mkdtemp(prefix="wadshell-install-")
        cls.prefix = os.path.join(cls.folder, "usr")
        subprocess.run(["cmake", "--install", os.environ["WADSHELL_BUILD_DIR"], "--prefix", cls.prefix],
                       check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "folder"):
            shutil.rmtree(cls.folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
