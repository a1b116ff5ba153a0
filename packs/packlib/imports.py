"""Proving that a lock provides every module the upstream engine imports.

Starting from the engine's own modules (the ones the runner and the self-test import), the
scan reads the upstream source with Python's parser, follows every import that lands in the
upstream source itself and collects the top-level names of all the others. Each must be part
of the standard library or a top-level module of a locked distribution; what is left over is
a package the recipe forgot, found when locking instead of on a user's computer.

Imports inside a `try` that handles ImportError (the code's own optional parts), under
`if TYPE_CHECKING:` and under `if __name__ == "__main__":` are not required; a recipe names
any other import the engine never reaches (a backend it does not use) in optional_imports.
"""
import ast
import os
import re
import sys
import tarfile
import zipfile

from .errors import PackError

OPTIONAL_IMPORT_ERRORS = {"ImportError", "ModuleNotFoundError", "Exception", "BaseException"}
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*$")
# "name.py", "name.abi3.so", "name.cpython-311-x86_64-linux-gnu.so"
MODULE_FILE = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)(\.[^/]*)?\.(py|so)$")


def _module_of_path(parts):
    """The top-level module a file inside a distribution provides, or None."""
    if not parts:
        return None
    if len(parts) == 1:
        match = MODULE_FILE.match(parts[0])
        return match.group(1) if match else None
    return parts[0] if IDENTIFIER.match(parts[0]) else None


def top_level_modules(path, filename, project=None):
    """The top-level modules a locked wheel or source archive of `project` provides, sorted."""
    names = set()
    try:
        if filename.endswith(".whl"):
            with zipfile.ZipFile(path) as wheel:
                for name in wheel.namelist():
                    parts = [part for part in name.split("/") if part]
                    if parts and parts[0].endswith(".dist-info"):
                        if parts[1:] == ["top_level.txt"]:
                            names.update(line.strip() for line in wheel.read(name).decode("utf-8").splitlines()
                                         if IDENTIFIER.match(line.strip()))
                        continue
                    if parts and parts[0].endswith(".data"):
                        parts = parts[2:] if len(parts) > 2 and parts[1] in ("purelib", "platlib") else []
                    module = _module_of_path(parts)
                    if module:
                        names.add(module)
        else:
            members = _archive_names(path)
            for name in members:
                parts = [part for part in name.split("/") if part][1:]
                if parts[:1] == ["src"]:
                    parts = parts[1:]
                if len(parts) == 1 and parts[0] in ("setup.py", "conftest.py"):
                    continue
                if len(parts) == 2 and parts[1] == "__init__.py" and IDENTIFIER.match(parts[0]):
                    names.add(parts[0])
                elif len(parts) == 1:
                    module = _module_of_path(parts)
                    if module:
                        names.add(module)
            # A project's module usually carries its name (its build may make it from other files).
            if project:
                names.add(re.sub(r"[-.]+", "_", project).lower())
    except (zipfile.BadZipFile, tarfile.TarError, OSError, UnicodeDecodeError) as error:
        raise PackError("The modules of %s cannot be read: %s" % (filename, error)) from error
    return sorted(names)


def _archive_names(path):
    if zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as bundle:
            return bundle.namelist()
    with tarfile.open(path, "r:*") as bundle:
        return [member.name for member in bundle if member.isfile()]


class _Source:
    """The upstream source as a set of folders Python imports from."""

    def __init__(self, roots):
        self.roots = roots

    def find(self, module):
        """The file (or namespace folder) of a dotted module in the upstream source, or None."""
        parts = module.split(".")
        # As Python's own search: a regular package or module anywhere on the path wins over
        # a folder without __init__.py (a namespace portion) that comes earlier.
        for root in self.roots:
            base = os.path.join(root, *parts)
            if os.path.isfile(os.path.join(base, "__init__.py")):
                return os.path.join(base, "__init__.py")
            if os.path.isfile(base + ".py"):
                return base + ".py"
        for root in self.roots:
            base = os.path.join(root, *parts)
            if os.path.isdir(base):
                return base
        return None


def _guarded(node, parents):
    """True when an import is optional: inside a try that handles ImportError, or TYPE_CHECKING."""
    child = node
    for parent in reversed(parents):
        if isinstance(parent, ast.Try) and child in parent.body:
            for handler in parent.handlers:
                names = handler.type.elts if isinstance(handler.type, ast.Tuple) else [handler.type]
                if handler.type is None or any(isinstance(name, ast.Name) and name.id in OPTIONAL_IMPORT_ERRORS
                                               for name in names):
                    return True
        if isinstance(parent, ast.If) and child in parent.body:
            test = parent.test
            if (isinstance(test, ast.Name) and test.id == "TYPE_CHECKING") or \
                    (isinstance(test, ast.Attribute) and test.attr == "TYPE_CHECKING"):
                return True
            # What a module does when run as a script never happens on import.
            if isinstance(test, ast.Compare) and isinstance(test.left, ast.Name) and test.left.id == "__name__" \
                    and any(isinstance(c, ast.Constant) and c.value == "__main__" for c in test.comparators):
                return True
        child = parent
    return False


def _imports(path):
    """(line, module, names) of every required import in one file."""
    try:
        with open(path, "rb") as stream:
            tree = ast.parse(stream.read(), filename=path)
    except (SyntaxError, ValueError, OSError):
        # A file Python cannot parse cannot be imported either; the self-test will say so.
        return []
    found = []
    stack = [(tree, [])]
    while stack:
        node, parents = stack.pop()
        if isinstance(node, (ast.Import, ast.ImportFrom)) and not _guarded(node, parents):
            found.append(node)
        for child in ast.iter_child_nodes(node):
            stack.append((child, parents + [node]))
    return found


def scan(roots, entry_modules):
    """Every module outside the upstream source that the entry modules reach.

    Returns ({top-level name: "file:line" of its first import}, [entry modules not found]).
    """
    roots = [os.path.normpath(root) for root in roots]
    source = _Source(roots)
    external = {}
    missing_entries = [module for module in entry_modules if source.find(module) is None]
    queue = [module for module in entry_modules if module not in missing_entries]
    seen = set()
    while queue:
        module = queue.pop()
        if module in seen:
            continue
        seen.add(module)
        parts = module.split(".")
        queue.extend(".".join(parts[:depth]) for depth in range(1, len(parts)))
        path = source.find(module)
        if path is None or not path.endswith(".py"):
            continue
        package = module if path.endswith("__init__.py") else ".".join(parts[:-1])
        where_root = next(root for root in roots if path.startswith(root + os.sep))
        for node in _imports(path):
            where = "%s:%d" % (os.path.relpath(path, where_root), node.lineno)
            if isinstance(node, ast.Import):
                targets = [alias.name for alias in node.names]
            else:
                if node.level:
                    base = package.split(".") if package else []
                    base = base[:len(base) - (node.level - 1)] if node.level > 1 else base
                    target = ".".join(base + ([node.module] if node.module else []))
                    if not target:
                        continue
                else:
                    target = node.module
                targets = [target] + ["%s.%s" % (target, alias.name) for alias in node.names
                                      if source.find("%s.%s" % (target, alias.name))]
            for target in targets:
                top = target.split(".")[0]
                if source.find(top) is not None:
                    queue.append(target)
                else:
                    external.setdefault(top, where)
    return external, missing_entries


def missing_modules(roots, entry_modules, provided, optional=()):
    """The problems of one scan as sentences: engine modules absent, imports nothing provides."""
    external, missing_entries = scan(roots, entry_modules)
    known = set(sys.stdlib_module_names) | set(provided) | set(optional) | {"__future__"}
    problems = ["the engine module %s is not in the upstream source" % module for module in missing_entries]
    problems += ["%s (imported at %s) is provided by no locked package" % (name, where)
                 for name, where in sorted(external.items()) if name not in known]
    return problems
