"""Recipes: what goes into one engine's pack, for each device.

A recipe file (recipes/<pack>.toml) names the pack and its release record, the relocatable
CPython with its SHA-256, the upstream source at a pinned commit (and any further upstream
sources the engine imports, under [[extra_upstreams]]), the engine's own modules that the
pack's self-test imports (engine_modules) and its runner script, and the engine's top-level
requirements: shared ones at the top, device ones under [devices.cuda] and [devices.cpu]; a
recipe offers only the devices the engine runs on. The lock step resolves a recipe for one
device into exact files; a build reads only the lock.
"""
import hashlib
import json
import os
import re

from . import lockfile
from .errors import PackError
from .fetch import is_hex_digest

DEVICES = ("cuda", "cpu")
# Every Linux pack runs on PyTorch; the self-test imports torch for packs that say so.
TORCH_CAPABILITY = "torch_core"
CUDA_CAPABILITY = "cuda"
# Folders of the pack's engine/ that an extra upstream source cannot take.
RESERVED_SOURCE_NAMES = ("source", "runners")


def archive_tag(base_tag, device):
    return "%s-linux-%s" % (base_tag, device)


def archive_file(base_file, device):
    stem = base_file[: -len(".tar.gz")] if base_file.endswith(".tar.gz") else base_file
    return "%s-linux-%s.tar.gz" % (stem, device)


def capabilities(base, device):
    words = list(base)
    if TORCH_CAPABILITY not in words:
        words.append(TORCH_CAPABILITY)
    if device == CUDA_CAPABILITY and CUDA_CAPABILITY not in words:
        words.append(CUDA_CAPABILITY)
    return words


def _require(table, key, kind, where):
    if key not in table:
        raise PackError("%s lacks %r." % (where, key))
    value = table[key]
    if not isinstance(value, kind):
        raise PackError("%s: %r has the wrong kind of value." % (where, key))
    return value


def _string_list(table, key, where):
    value = table.get(key, [])
    if not isinstance(value, list) or not all(isinstance(item, str) for item in value):
        raise PackError("%s: %r must be a list of texts." % (where, key))
    return value


def load(recipes_dir, pack):
    """The recipe of `pack` as read from recipes/<pack>.toml."""
    import tomllib  # Python 3.11; only the lock and check steps read recipes

    path = os.path.join(recipes_dir, pack + ".toml")
    if not os.path.isfile(path):
        raise PackError("There is no recipe for %s (%s)." % (pack, path))
    with open(path, "rb") as stream:
        try:
            recipe = tomllib.load(stream)
        except tomllib.TOMLDecodeError as error:
            raise PackError("%s is not valid TOML: %s" % (path, error)) from error
    if recipe.get("pack") != pack:
        raise PackError("%s describes %r, not %r." % (path, recipe.get("pack"), pack))
    return recipe


def _upstream(table, where, name=None):
    """One upstream source: an archive of the repository at a pinned commit."""
    url = _require(table, "url", str, where)
    commit = _require(table, "commit", str, where)
    if not re.fullmatch(r"[0-9a-f]{40}", commit):
        raise PackError("%s: the commit %r is not a full commit id." % (where, commit))
    source = {"url": url, "commit": commit, "sha256": table.get("sha256", "").lower(),
              "importPaths": _string_list(table, "import_paths", where) if "import_paths" in table else ["."],
              "packages": _string_list(table, "packages", where)}
    if name is not None:
        source["name"] = name
    return source


def _extra_upstreams(recipe, where):
    extras = []
    for index, table in enumerate(recipe.get("extra_upstreams", [])):
        label = "%s [[extra_upstreams]] %d" % (where, index + 1)
        if not isinstance(table, dict):
            raise PackError("%s is not a table." % label)
        name = _require(table, "name", str, label)
        if not re.fullmatch(r"[a-z0-9][a-z0-9-]*", name) or name in RESERVED_SOURCE_NAMES:
            raise PackError("%s: %r cannot name a folder of the pack's engine." % (label, name))
        extras.append(_upstream(table, label, name))
        if "into" in table:
            extras[-1]["into"] = _require(table, "into", str, label)
    return extras


def _engine_modules(recipe, where):
    modules = _string_list(recipe, "engine_modules", where)
    if not modules or not all(re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)*", m) for m in modules):
        raise PackError("%s must name the engine's modules (engine_modules), as dotted module names." % where)
    return modules


def _runner(recipe, where):
    runner = _require(recipe, "runner", str, where)
    if not re.fullmatch(r"[A-Za-z0-9_]+\.py", runner):
        raise PackError("%s: the runner %r is not the file name of a Python script." % (where, runner))
    return runner


def _environment(table, where):
    value = table.get("build_environment", {})
    if not isinstance(value, dict) or not all(isinstance(v, str) and re.fullmatch(r"[A-Z_][A-Z0-9_]*", k)
                                              for k, v in value.items()):
        raise PackError("%s: build_environment must map variable names to texts." % where)
    return value


def _python(recipe, where):
    python = _require(recipe, "python", dict, where)
    digest = python.get("sha256", "")
    if not is_hex_digest(digest.lower() if isinstance(digest, str) else None):
        # The lock step runs this Python, so it is never taken unchecked.
        raise PackError("%s [python] names no SHA-256 of its archive." % where)
    return {"url": _require(python, "url", str, where + " [python]"), "sha256": digest.lower()}


def resolve(recipe, device):
    """The recipe for one device: everything the lock step needs, and nothing else. A device
    table may add requirements, package indexes, engine modules, optional imports and extra
    upstream sources to the shared ones."""
    where = "The recipe of %s" % recipe.get("pack")
    if device not in DEVICES:
        raise PackError("%r is not a device; use one of %s." % (device, ", ".join(DEVICES)))
    devices = recipe.get("devices", {})
    if device not in devices:
        raise PackError("%s has no %s build." % (where, device.upper()))
    per_device = devices[device]
    base_tag = _require(recipe, "archive_tag", str, where)
    base_file = _require(recipe, "archive_file", str, where)
    extras = _extra_upstreams(recipe, where) + _extra_upstreams(per_device, where + " [devices.%s]" % device)
    if len({extra["name"] for extra in extras}) != len(extras):
        raise PackError("%s names two extra upstream sources alike." % where)
    for index, extra in enumerate(extras):
        if "into" in extra:
            lockfile.check_into(extra["into"], ["source"] + [earlier["name"] for earlier in extras[:index]], where)
    return {
        "pack": _require(recipe, "pack", str, where),
        "device": device,
        "engine": _require(recipe, "engine", str, where),
        "version": _require(recipe, "version", str, where),
        "packVersion": recipe.get("pack_version", ""),
        "capabilities": capabilities(_string_list(recipe, "capabilities", where), device),
        "minAppBuild": int(recipe.get("min_app_build", 1)),
        "archiveTag": archive_tag(base_tag, device),
        "archiveFile": archive_file(base_file, device),
        "python": _python(recipe, where),
        "upstream": _upstream(_require(recipe, "upstream", dict, where), where + " [upstream]"),
        "extraUpstreams": extras,
        "engineModules": _engine_modules(recipe, where) + _string_list(per_device, "engine_modules", where),
        "runner": _runner(recipe, where),
        # Variables for building source archives and upstream packages (the CUDA switch of a
        # setup.py that otherwise asks the build machine's GPU, no -march=native, ...).
        "buildEnvironment": dict(_environment(recipe, where), **_environment(per_device, where)),
        "optionalImports": _string_list(recipe, "optional_imports", where)
        + _string_list(per_device, "optional_imports", where),
        # Compiled modules that the upstream packages' own builds make.
        "builtModules": _string_list(recipe, "built_modules", where) + _string_list(per_device, "built_modules", where),
        "requirements": _string_list(recipe, "requirements", where) + _string_list(per_device, "requirements", where),
        "indexUrls": _string_list(per_device, "index_urls", where) + _string_list(recipe, "index_urls", where),
        # Pages listing wheels that are on no index (CUDA extensions their makers build).
        "findLinks": _string_list(per_device, "find_links", where) + _string_list(recipe, "find_links", where),
    }


def digest(resolved):
    """A fingerprint of a resolved recipe; a lock remembers the one it was made from."""
    text = json.dumps(resolved, sort_keys=True, separators=(",", ":"))
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def available(recipes_dir):
    """The pack names that have a recipe, sorted."""
    if not os.path.isdir(recipes_dir):
        return []
    return sorted(name[: -len(".toml")] for name in os.listdir(recipes_dir) if name.endswith(".toml"))
