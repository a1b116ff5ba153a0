"""Every runner's "--check": the pack check imports the engine's own pipeline class, without
weights and without a photo, and hears back an exit status and, on failure, one sentence."""

import os
import subprocess
import unittest

from runner_harness import PYTHON, RUNNERS, STUBS

# script, its stub folder (None: code from a checkout variable), and the module a pack
# without the engine's code is missing.
SCRIPTS = [
    ("triposr_generate.py", "triposr", "tsr"),
    ("sf3d_generate.py", "sf3d", "sf3d"),
    ("spar3d_generate.py", "spar3d", "spar3d"),
    ("triposg_generate.py", "triposg", "triposg"),
    ("hunyuan_generate.py", None, "hy3dshape"),
    ("step1x_generate.py", "step1x", "step1x3d_geometry"),
    ("hi3dgen_generate.py", "hi3dgen", "hi3dgen"),
    ("pixal3d_generate.py", "pixal3d", "pixal3d"),
    ("sam3d_generate.py", "sam3d", "inference"),
    ("dididaveve_generate.py", "trellis2", "trellis2"),
]


def check(script, stub, extra_environment=None):
    paths = [os.path.join(STUBS, "common")] + ([os.path.join(STUBS, stub)] if stub else [])
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PYTHONPATH": os.pathsep.join(paths),
                   "PYTHONDONTWRITEBYTECODE": "1", "HOME": "/nonexistent", **(extra_environment or {})}
    return subprocess.run([PYTHON, os.path.join(RUNNERS, script), "--check"], env=environment,
                          capture_output=True, text=True, timeout=60)


class CheckModeTest(unittest.TestCase):
    def test_each_runner_loads_its_pipeline_class_and_prints_nothing(self):
        hunyuan_checkout = {"SCULPTORY_HUNYUAN_REPO": os.path.join(STUBS, "hunyuan")}
        for script, stub, _ in SCRIPTS:
            with self.subTest(script):
                done = check(script, stub, {**hunyuan_checkout, "STUB_IMPORT_CHATTER": "1"})
                self.assertEqual((done.returncode, done.stdout), (0, ""), done.stderr)
                self.assertIn("upstream module loading", done.stderr)  # the engine's own output goes aside

    def test_a_pack_without_the_engines_code_fails_naming_the_missing_module(self):
        for script, _, module in SCRIPTS:
            with self.subTest(script):
                done = check(script, None)
                self.assertNotEqual(done.returncode, 0)
                self.assertEqual(done.stdout, "")
                self.assertEqual(done.stderr.strip().splitlines(), ["No module named '%s'" % module])

    def test_the_check_needs_no_other_argument_and_ignores_any_given(self):
        done = subprocess.run([PYTHON, os.path.join(RUNNERS, "triposr_generate.py"), "--check", "--seed", "x"],
                              env={"PYTHONPATH": os.pathsep.join([os.path.join(STUBS, "common"),
                                                                  os.path.join(STUBS, "triposr")]),
                                   "STUB_RECORD": os.devnull, "PATH": os.environ.get("PATH", "")},
                              capture_output=True, text=True, timeout=60)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))


if __name__ == "__main__":
    unittest.main()
