#!/usr/bin/env python3
"""Checks that scripts/fuzz.sh leaves nothing of a passing target in the temporary folder, and keeps the
folder of a failing one, whose input shows the fault. The build is stood in for by a cmake that does
nothing and by target programs that are shell scripts."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "fuzz.sh")

# A target: writes into its scratch folder (its working folder), as libFuzzer does, names the folder in
# its log (which fuzz.sh prints the end of), then ends.
TARGET = """#!/bin/sh
echo data > crash-or-corpus-entry
echo "scratch folder: $(pwd)"
exit {code}
"""


def write_program(path, text):
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def scratch_folders(output):
    return [line.split(": ", 1)[1] for line in output.splitlines() if line.startswith("scratch folder: ")]


def run(targets):
    """Runs a copy of fuzz.sh with the {name: exit code} targets: (exit code, output, what is left in its
    temporary folder)."""
    with tempfile.TemporaryDirectory() as folder:
        root = os.path.join(folder, "root")
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(SCRIPT, os.path.join(root, "scripts", "fuzz.sh"))
        bin_folder = os.path.join(root, "build", "fuzz", "fuzz", "bin")
        os.makedirs(bin_folder)
        for name, code in targets.items():
            write_program(os.path.join(bin_folder, name), TARGET.format(code=code))
        tools = os.path.join(folder, "tools")
        os.makedirs(tools)
        write_program(os.path.join(tools, "cmake"), "#!/bin/sh\nexit 0\n")
        tmp = os.path.join(folder, "tmp")
        os.makedirs(tmp)
        environment = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], TMPDIR=tmp,
                           FUZZ_SECONDS="1")
        result = subprocess.run(["bash", os.path.join(root, "scripts", "fuzz.sh")], capture_output=True,
                                text=True, env=environment, timeout=120)
        return result.returncode, result.stdout, sorted(os.listdir(tmp))


class ScratchFolders(unittest.TestCase):
    def test_passing_targets_leave_nothing(self):
        code, output, left = run({"fuzz_a": 0, "fuzz_b": 0})
        self.assertEqual(code, 0, output)
        self.assertIn("fuzz fuzz_a: ok", output)
        self.assertEqual(len(scratch_folders(output)), 2, output)
        for folder in scratch_folders(output):
            self.assertFalse(os.path.exists(folder), folder)
        self.assertEqual(left, [])

    def test_a_failing_target_keeps_its_folder_alone(self):
        code, output, left = run({"fuzz_a": 0, "fuzz_b": 1})
        self.assertEqual(code, 1, output)
        self.assertEqual(len(left), 1, left)
        self.assertTrue(left[0].startswith("orv-fuzz_b."), left)
        self.assertIn("fuzz fuzz_b: FAILED (its input and log are kept in ", output)


if __name__ == "__main__":
    unittest.main()
