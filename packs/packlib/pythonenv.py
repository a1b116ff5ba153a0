"""The pack's own Python: unpacking it and running its pip, shut off from the user's setup.

pip runs with no configuration file, no user site folder and no inherited PIP_* or
PYTHONPATH settings, so what the user has set up for their own Python never leaks into a
pack; a build passes --no-index, so pip reaches nothing but the files the lock named.
"""
import os
import subprocess

from . import archives
from .errors import PackError

# How much of pip's output an error carries.
REPORTED_LINES = 12


def isolated_environment():
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith("PIP_") and key not in ("PYTHONPATH", "PYTHONHOME", "PYTHONSTARTUP")}
    environment.update({
        "PYTHONNOUSERSITE": "1",
        "PIP_CONFIG_FILE": os.devnull,
        "PIP_DISABLE_PIP_VERSION_CHECK": "1",
        "PIP_NO_INPUT": "1",
        "PIP_NO_CACHE_DIR": "1",
    })
    return environment


def unpack_python(archive, destination):
    """Unpacks a Python distribution and returns its root (the folder holding bin/python3.11)."""
    archives.extract(archive, destination)
    root = archives.find_python_root(destination)
    if root is None:
        raise PackError("The Python distribution holds no bin/python3.11 at its top or one folder down.")
    return root


def python_of(root):
    return os.path.join(root, archives.PYTHON_RELATIVE)


def run_python(root, arguments, what, environment=None):
    """Runs the pack's Python; returns its standard output, raises PackError with its last lines.
    `environment` adds variables (a build's settings) to the isolated environment."""
    try:
        finished = subprocess.run([python_of(root)] + arguments,
                                  env=dict(isolated_environment(), **(environment or {})),
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)
    except OSError as error:
        raise PackError("The pack's Python could not start for %s: %s" % (what, error)) from error
    if finished.returncode != 0:
        lines = (finished.stderr.strip() or finished.stdout.strip()).splitlines()[-REPORTED_LINES:]
        raise PackError("%s failed (exit %d): %s" % (what[0].upper() + what[1:], finished.returncode, " ".join(lines)))
    return finished.stdout


def pip(root, arguments, what, environment=None):
    return run_python(root, ["-m", "pip"] + arguments, what, environment)


def purelib(root):
    """The site-packages folder of the pack's Python."""
    return run_python(root, ["-c", "import sysconfig; print(sysconfig.get_path('purelib'))"],
                      "finding site-packages").strip()
