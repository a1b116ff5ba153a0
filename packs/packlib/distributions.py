"""What a locked distribution provides: its modules, down to submodules, and their source.

Read from the wheel or source archive the lock step fetched, without installing or unpacking
it. A wheel holds exactly the files it installs, so a package folder of a wheel that lacks a
submodule does not provide it. A source archive is built on the user's computer: its build
may make modules it does not carry (compiled extensions, a generated _version.py), so every
module below one of its top-level names counts as provided.
"""
import re
import tarfile
import zipfile

from .errors import PackError

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*$")
SOURCE_FILE = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\.py$")
# "name.so", "name.abi3.so", "name.cpython-311-x86_64-linux-gnu.so"
EXTENSION_FILE = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)(\.[^/]*)?\.so$")
# Files at the top of a source archive that build or test it and are never installed.
SDIST_TOOLING = ("setup.py", "conftest.py", "noxfile.py", "tasks.py")

# What a dotted name is inside a distribution.
PACKAGE = "package"        # a folder with __init__.py
NAMESPACE = "namespace"    # a folder without one
MODULE = "module"          # a .py file
EXTENSION = "extension"    # compiled: makes whatever submodules it likes when imported


class Distribution:
    """The modules of one locked wheel or source archive."""

    def __init__(self, name, version, kind):
        self.name = name
        self.label = "%s %s" % (name, version) if version else name
        self.kind = kind
        self.modules = {}       # dotted name -> PACKAGE, NAMESPACE, MODULE or EXTENSION
        self.members = {}       # dotted name -> archive member of its Python source
        self.open_roots = set()  # top-level names below which any module counts as provided
        # Packages a distribution carries in a _vendor folder and puts on sys.path itself
        # (pkg_resources imports jaraco so): importable as top-level names once it ran.
        self.vendored = set()
        self._texts = {}        # member -> bytes, for a source archive (read once, in full)
        self._zip = None

    def top_level(self):
        return sorted({name.split(".")[0] for name in self.modules} | self.open_roots)

    def source(self, module):
        """(bytes, member) of a module's Python source, or None when it has none here."""
        member = self.members.get(module)
        if member is None:
            return None
        if self._zip is not None:
            return self._zip.read(member), member
        return self._texts[member], member

    def close(self):
        if self._zip is not None:
            self._zip.close()
            self._zip = None

    def _add(self, folders, filename, member):
        """Records one file at folders/filename; returns True when it is Python source."""
        if not all(IDENTIFIER.match(folder) for folder in folders):
            return False
        source = SOURCE_FILE.match(filename)
        extension = None if source else EXTENSION_FILE.match(filename)
        if not source and not extension:
            return False
        for depth in range(1, len(folders) + 1):
            self.modules.setdefault(".".join(folders[:depth]), NAMESPACE)
        stem = (source or extension).group(1)
        if stem == "__init__":
            if not folders:
                return False
            dotted = ".".join(folders)
        else:
            dotted = ".".join(folders + [stem])
        # Python finds an extension module before a source file of the same name.
        if extension:
            self.modules[dotted] = EXTENSION
            self.members.pop(dotted, None)
            return False
        if self.modules.get(dotted) == EXTENSION:
            return False
        self.modules[dotted] = PACKAGE if stem == "__init__" else MODULE
        self.members[dotted] = member
        return True


def _read_wheel(distribution, path):
    bundle = zipfile.ZipFile(path)
    distribution._zip = bundle
    for name in bundle.namelist():
        parts = [part for part in name.split("/") if part]
        if not parts:
            continue
        if parts[0].endswith(".dist-info"):
            if parts[1:] == ["top_level.txt"]:
                listed = bundle.read(name).decode("utf-8").splitlines()
                distribution.open_roots.update(line.strip() for line in listed if IDENTIFIER.match(line.strip()))
            continue
        if parts[0].endswith(".data"):
            if len(parts) < 3 or parts[1] not in ("purelib", "platlib"):
                continue
            parts = parts[2:]
        distribution._add(parts[:-1], parts[-1], name)
        if "_vendor" in parts[:-1]:
            vendored = parts[parts.index("_vendor") + 1]
            distribution.vendored.add(vendored[:-3] if vendored.endswith(".py") else vendored)
    # top_level.txt names what the wheel installs; only a name it holds no file of stays open.
    distribution.open_roots -= {name.split(".")[0] for name in distribution.modules}


def _archive_files(path):
    """(member name, reader) of every regular file of a tar or zip archive."""
    if zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as bundle:
            for info in bundle.infolist():
                if not info.is_dir():
                    yield info.filename, lambda info=info, bundle=bundle: bundle.read(info)
        return
    with tarfile.open(path, "r:*") as bundle:
        for member in bundle:
            if member.isfile():
                yield member.name, lambda member=member, bundle=bundle: bundle.extractfile(member).read()


def _read_sdist(distribution, path, project):
    # The archive's one top folder ("name-1.0/") is left out, and a src/ layout's "src".
    files = []
    for name, read in _archive_files(path):
        parts = [part for part in name.split("/") if part][1:]
        if parts[:1] == ["src"]:
            parts = parts[1:]
        if not parts or (len(parts) == 1 and parts[0] in SDIST_TOOLING):
            continue
        # Read while the archive is open; only Python source is kept.
        files.append((parts, name, read() if name.endswith(".py") else None))
    # Only a top folder with __init__.py is a package: tests/, docs/ and examples/ are not.
    packages = {parts[0] for parts, _, _ in files if len(parts) == 2 and parts[1] == "__init__.py"}
    for parts, name, text in files:
        if (len(parts) == 1 or parts[0] in packages) and distribution._add(parts[:-1], parts[-1], name):
            distribution._texts[name] = text
    distribution.open_roots.update(name.split(".")[0] for name in distribution.modules)
    # A project's module usually carries its name (its build may make it from other files).
    if project:
        distribution.open_roots.add(re.sub(r"[-.]+", "_", project).lower())


def read(path, filename, name, version=""):
    """The Distribution of a locked file (a wheel, or a source archive of project `name`)."""
    kind = "wheel" if filename.endswith(".whl") else "sdist"
    distribution = Distribution(name, version, kind)
    try:
        if kind == "wheel":
            _read_wheel(distribution, path)
        else:
            _read_sdist(distribution, path, name)
    except (zipfile.BadZipFile, tarfile.TarError, OSError, UnicodeDecodeError) as error:
        distribution.close()
        raise PackError("The modules of %s cannot be read: %s" % (filename, error)) from error
    return distribution


def top_level_modules(path, filename, project=None):
    """The top-level modules a locked wheel or source archive of `project` provides, sorted."""
    distribution = read(path, filename, project or "")
    distribution.close()
    return distribution.top_level()
