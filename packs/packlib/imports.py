"""Proving that a lock provides every module the engine imports, and what those import.

Starting from the engine's own modules (the ones the runner and the self-test import), the
proof reads the upstream source with Python's parser and follows its imports: into the
upstream source itself, and into the locked distributions, through each distribution's own
imports into the next. Every module reached must be part of the standard library, of torch
(every pack's base, whose own imports are not followed), or of a locked distribution down to
the submodule: a package folder of a wheel that lacks a submodule does not provide it. What
is left over is a package the recipe forgot, or pinned versions that do not fit together,
found when locking instead of on a user's computer.

What counts as an import differs between the two, on purpose:
  - In the upstream source every import counts, at the top of a file or inside a function:
    the runner drives the engine's code paths.
  - In a distribution only what importing a module always does counts: the imports at its
    top level (class bodies included), not those inside functions or under an `if` (a check
    of the Python version, the platform or an optional package). An importlib call that
    loads the modules of a package by a name pattern (a registry, as basicsr's) counts as
    importing every module of that package the pattern can name.
In both, imports inside a `try` that handles ImportError (or its `else`), inside `with
suppress(ImportError)`, under `if TYPE_CHECKING:` and under `if __name__ == "__main__":` are
optional parts. A recipe names any other module the engine never reaches (a backend it does
not use) in optional_imports, as a top-level or a dotted name.
"""
import ast
import os
import sys

from .distributions import EXTENSION, MODULE, NAMESPACE, PACKAGE

OPTIONAL_IMPORT_ERRORS = {"ImportError", "ModuleNotFoundError", "Exception", "BaseException"}
FUNCTION_NODES = (ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda)
TRY_NODES = tuple(node for node in (ast.Try, getattr(ast, "TryStar", None)) if node is not None)
# Every pack's base: it is always locked, and its own imports are its makers' concern.
TRUSTED = "torch"
STANDARD = set(sys.stdlib_module_names) | {"__future__", "__main__"}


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


def _names_import_errors(expression):
    names = expression.elts if isinstance(expression, ast.Tuple) else [expression]
    return any(isinstance(name, ast.Name) and name.id in OPTIONAL_IMPORT_ERRORS
               or isinstance(name, ast.Attribute) and name.attr in OPTIONAL_IMPORT_ERRORS for name in names)


def _suppresses_import_errors(expression):
    """`suppress(ImportError)` or `contextlib.suppress(...)` naming an import error."""
    if not isinstance(expression, ast.Call):
        return False
    function = expression.func
    name = function.id if isinstance(function, ast.Name) else function.attr if isinstance(function, ast.Attribute) \
        else None
    return name == "suppress" and any(_names_import_errors(argument) for argument in expression.args)


def _optional_part(child, parent):
    """True when `child` is an optional part of `parent` in both the upstream source and a
    distribution: a try that handles ImportError, TYPE_CHECKING, a script's own code."""
    if isinstance(parent, TRY_NODES) and (child in parent.body or child in parent.orelse):
        return any(_handles_import_errors(handler) for handler in parent.handlers)
    if isinstance(parent, (ast.With, ast.AsyncWith)) and child in parent.body:
        return any(_suppresses_import_errors(item.context_expr) for item in parent.items)
    if isinstance(parent, ast.If) and child in parent.body:
        test = parent.test
        if (isinstance(test, ast.Name) and test.id == "TYPE_CHECKING") or \
                (isinstance(test, ast.Attribute) and test.attr == "TYPE_CHECKING"):
            return True
        # What a module does when run as a script never happens on import.
        if isinstance(test, ast.Compare) and isinstance(test.left, ast.Name) and test.left.id == "__name__" \
                and any(isinstance(c, ast.Constant) and c.value == "__main__" for c in test.comparators):
            return True
    return False


def _runs_on_import(child, parent):
    """True when `child` of a top-level `parent` runs whenever its module is imported."""
    if isinstance(child, FUNCTION_NODES):
        return False
    if isinstance(parent, ast.If) and (child in parent.body or child in parent.orelse):
        return False
    return not (isinstance(parent, ast.Match) and child in parent.cases)


def _handles_import_errors(handler):
    return handler.type is None or _names_import_errors(handler.type)


def _tried_imports(node):
    """The imports a try tries when its handler imports a fallback (`try: import a` / `except
    ImportError: import b`), or None: b is needed only where a is not there."""
    if not isinstance(node, TRY_NODES) or not any(_handles_import_errors(handler) for handler in node.handlers):
        return None
    tried = [inner for statement in node.body for inner in ast.walk(statement)
             if isinstance(inner, (ast.Import, ast.ImportFrom))]
    return tried or None


def _required_nodes(path_or_bytes, label, top_level_only):
    """[(node, the imports it is a fallback for, or None)] of a file outside its optional parts
    (and, with `top_level_only`, only what runs on import); empty when Python cannot parse it,
    as it cannot import it either (the self-test will say so)."""
    try:
        if isinstance(path_or_bytes, bytes):
            data = path_or_bytes
        else:
            with open(path_or_bytes, "rb") as stream:
                data = stream.read()
        tree = ast.parse(data, filename=label)
    except (SyntaxError, ValueError, OSError):
        return []
    found = []
    stack = [(tree, None)]
    while stack:
        node, fallback_for = stack.pop()
        found.append((node, fallback_for))
        tried = _tried_imports(node)
        for child in ast.iter_child_nodes(node):
            if _optional_part(child, node) or (top_level_only and not _runs_on_import(child, node)):
                continue
            if tried is not None and isinstance(child, ast.ExceptHandler) and _handles_import_errors(child):
                stack.append((child, tried))
            else:
                stack.append((child, fallback_for))
    return found


def _absolute(node, package):
    """The module an ImportFrom names, made absolute against `package`; None when it climbs out."""
    if not node.level:
        return node.module
    base = package.split(".") if package else []
    if node.level - 1 > len(base):
        return None
    base = base[:len(base) - (node.level - 1)]
    return ".".join(base + ([node.module] if node.module else [])) or None


def _registry_pattern(call, module, package):
    """The (package, name prefix) an importlib.import_module call with a name pattern loads
    modules from (f"basicsr.data.{name}", "pkg." + name, f".{name}" with package=__name__);
    None for any other call."""
    function = call.func
    if not (isinstance(function, ast.Attribute) and function.attr == "import_module"
            and isinstance(function.value, ast.Name) and function.value.id == "importlib") \
            and not (isinstance(function, ast.Name) and function.id == "import_module"):
        return None
    if not call.args:
        return None
    pattern = call.args[0]
    if isinstance(pattern, ast.JoinedStr) and len(pattern.values) > 1 and isinstance(pattern.values[0], ast.Constant):
        prefix = pattern.values[0].value
    elif isinstance(pattern, ast.BinOp) and isinstance(pattern.op, ast.Add) and isinstance(pattern.left, ast.Constant):
        prefix = pattern.left.value
    else:
        return None
    if not isinstance(prefix, str) or not prefix:
        return None
    if prefix.startswith("."):
        anchor = next((keyword.value for keyword in call.keywords if keyword.arg == "package"),
                      call.args[1] if len(call.args) > 1 else None)
        if not isinstance(anchor, ast.Name) or anchor.id not in ("__name__", "__package__"):
            return None
        base = (module if anchor.id == "__name__" else package).split(".")
        level = len(prefix) - len(prefix.lstrip("."))
        if level - 1 >= len(base):
            return None
        prefix = ".".join(base[:len(base) - (level - 1)]) + "." + prefix[level:]
    folder, _, start = prefix.rpartition(".")
    return (folder, start) if folder else None


class _Index:
    """Every module the locked distributions provide, and which distribution provides it."""

    def __init__(self, distributions):
        self.kinds = {}
        self.owners = {}
        self.open_roots = {}
        self.children = {}
        for distribution in distributions:
            for name, kind in distribution.modules.items():
                # A folder several distributions share (a namespace) is a package of the one
                # that has its __init__.py, if any.
                if self.kinds.get(name, NAMESPACE) == NAMESPACE:
                    self.kinds[name] = kind
                    self.owners[name] = distribution
                parent, _, child = name.rpartition(".")
                if parent:
                    self.children.setdefault(parent, set()).add(child)
            for root in distribution.open_roots | distribution.vendored:
                self.open_roots.setdefault(root, distribution)
        self._makes_submodules = {}

    def longest_prefix(self, name):
        parts = name.split(".")
        for depth in range(len(parts) - 1, 0, -1):
            prefix = ".".join(parts[:depth])
            if prefix in self.kinds:
                return prefix
        return None

    def makes_submodules(self, package):
        """True when a package's __init__ puts modules into sys.modules or installs an importer
        itself (vendored packages, six-style moves), so its folder does not list them all."""
        if package not in self._makes_submodules:
            found = self.owners[package].source(package) if self.kinds[package] == PACKAGE else None
            text = found[0] if found else b""
            self._makes_submodules[package] = b"sys.modules" in text or b"meta_path" in text
        return self._makes_submodules[package]


# What resolving an import found.
FINE, FOLLOW, MISSING = "fine", "follow", "missing"


class _Proof:
    """One walk from the engine's modules through everything they import; `excused` are the
    modules a recipe names as never reached or made by its own builds."""

    def __init__(self, roots, distributions, excused):
        self.source = _Source([os.path.normpath(root) for root in roots])
        self.index = _Index(distributions)
        self.excused = tuple(excused)
        self.queue = []
        self.seen = set()
        # How each distribution was first reached: "at <upstream file:line>" or "by <distribution>".
        self.reached_through = {}
        self.problems = {}

    def _is_excused(self, target):
        return any(target == name or target.startswith(name + ".") for name in self.excused)

    def _resolve(self, target):
        """(FINE | FOLLOW | MISSING, the distribution that lacks it or None)."""
        top = target.split(".")[0]
        if top in STANDARD or self._is_excused(target):
            return FINE, None
        if top == TRUSTED and TRUSTED in self.index.kinds:
            return FINE, None
        if target in self.index.kinds:
            return FOLLOW, None
        if top in self.index.open_roots:
            return FINE, None
        prefix = self.index.longest_prefix(target)
        if prefix is None:
            return MISSING, None
        kind = self.index.kinds[prefix]
        # A module (compiled or not) makes whatever it imports as its own submodules.
        if kind in (MODULE, EXTENSION) or self.index.makes_submodules(prefix):
            return FINE, None
        return MISSING, None if kind == NAMESPACE else self.index.owners[prefix]

    def reach(self, target, names, where, importer):
        """One import of `target` (and of `names` from it) at `where`; `importer` is the
        distribution that imports it, None for the upstream source."""
        outcome, lacking = self._resolve(target)
        if outcome == MISSING:
            self._record(target, lacking, where, importer)
            return
        if outcome == FINE:
            return
        for name in [target] + ["%s.%s" % (target, name) for name in names]:
            if name in self.index.kinds and ("dist", name) not in self.seen:
                owner = self.index.owners[name]
                through = "at %s" % where if importer is None else "by %s" % importer.label
                self.reached_through.setdefault(owner, through)
                self.queue.append(("dist", name))

    def _record(self, target, lacking, where, importer):
        # Where no distribution has even the top-level name, that name is what to add.
        top = target.split(".")[0]
        missing = top if lacking is None and top not in self.index.kinds else target
        if importer is None:
            text = ("%s (imported at %s) is provided by no locked package" % (missing, where) if lacking is None
                    else "%s (imported at %s) is not in %s" % (missing, where, lacking.label))
        else:
            text = "%s (imported %s) imports %s at %s, which %s" % (
                importer.label, self.reached_through[importer], missing, where,
                "no locked package provides" if lacking is None else "%s does not provide" % lacking.label)
        self.problems.setdefault((importer.label if importer else None, missing), text)

    def run(self, entry_modules):
        missing_entries = [module for module in entry_modules if self.source.find(module) is None]
        self.queue = [("upstream", module) for module in reversed(entry_modules) if module not in missing_entries]
        while self.queue:
            item = self.queue.pop()
            if item in self.seen:
                continue
            self.seen.add(item)
            kind, module = item
            if kind == "upstream":
                self._upstream_module(module)
            else:
                self._distribution_module(module)
        return ["the engine module %s is not in the upstream source" % module for module in missing_entries] \
            + sorted(self.problems.values())

    def _all_there(self, imports, package):
        """True when every module of `imports` (the ones a try tries) is there, so that the
        fallback its handler imports is never needed; False for no imports."""
        if not imports:
            return False
        return all(self.source.find(target.split(".")[0]) is not None or self._resolve(target)[0] != MISSING
                   for node in imports for target, _ in _targets(node, package))

    def _upstream_module(self, module):
        parts = module.split(".")
        self.queue.extend(("upstream", ".".join(parts[:depth])) for depth in range(1, len(parts)))
        path = self.source.find(module)
        if path is None or not path.endswith(".py"):
            return
        package = module if path.endswith("__init__.py") else ".".join(parts[:-1])
        where_root = next(root for root in self.source.roots if path.startswith(root + os.sep))
        for node, fallback_for in _required_nodes(path, path, top_level_only=False):
            if not isinstance(node, (ast.Import, ast.ImportFrom)) or self._all_there(fallback_for, package):
                continue
            where = "%s:%d" % (os.path.relpath(path, where_root), node.lineno)
            for target, names in _targets(node, package):
                if self.source.find(target.split(".")[0]) is not None:
                    self.queue.append(("upstream", target))
                    self.queue.extend(("upstream", "%s.%s" % (target, name)) for name in names
                                      if self.source.find("%s.%s" % (target, name)))
                else:
                    self.reach(target, names, where, None)

    def _distribution_module(self, module):
        parts = module.split(".")
        owner = self.index.owners[module]
        # Importing a module runs its packages' __init__ first (another distribution's, where
        # the module lies in a folder two of them share).
        for depth in range(1, len(parts)):
            parent = ".".join(parts[:depth])
            if parent in self.index.kinds:
                self.reached_through.setdefault(self.index.owners[parent], "by %s" % owner.label)
                self.queue.append(("dist", parent))
        found = owner.source(module)
        if found is None:
            return
        data, member = found
        package = module if self.index.kinds[module] == PACKAGE else ".".join(parts[:-1])
        for node, fallback_for in _required_nodes(data, member, top_level_only=True):
            if not isinstance(node, (ast.Import, ast.ImportFrom, ast.Call)) or self._all_there(fallback_for, package):
                continue
            where = "%s:%d" % (member, getattr(node, "lineno", 0))
            if isinstance(node, (ast.Import, ast.ImportFrom)):
                for target, names in _targets(node, package):
                    self.reach(target, names, where, owner)
            elif isinstance(node, ast.Call):
                pattern = _registry_pattern(node, module, package)
                if pattern is not None:
                    folder, start = pattern
                    for child in sorted(self.index.children.get(folder, ())):
                        if child.startswith(start):
                            self.reach("%s.%s" % (folder, child), [], where, owner)


def _targets(node, package):
    """[(module, names imported from it)] of one import statement."""
    if isinstance(node, ast.Import):
        return [(alias.name, []) for alias in node.names]
    target = _absolute(node, package)
    return [(target, [alias.name for alias in node.names if alias.name != "*"])] if target else []


def missing_modules(roots, entry_modules, distributions, optional=(), built=()):
    """The problems of one proof as sentences: engine modules absent from the upstream source,
    and modules that the engine or a locked distribution imports and nothing provides.

    `distributions` are the locked packages (distributions.Distribution); `optional` names
    modules the engine never reaches and `built` the compiled modules upstream packages make.
    """
    return _Proof(roots, distributions, list(optional) + list(built)).run(entry_modules)
