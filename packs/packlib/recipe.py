"""Recipes: what goes into one engine's pack, for each device.

A recipe file (recipes/<pack>.toml) names the pack and its release record, the relocatable
CPython, the upstream source at a pinned commit, and the engine's top-level requirements:
shared ones at the top, device ones under [devices.cuda] and [devices.cpu]. The lock step
resolves a recipe for one device into exact files; a build reads only the lock.
"""
import hashlib
import json
import os

from .errors import PackError

DEVICES = ("cuda", "cpu")
# Every Linux pack runs on PyTorch; the self-test imports torch for packs that say so.
TORCH_CAPABILITY = "torch_core"
CUDA_CAPABILITY = "cuda"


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


def resolve(recipe, device):
    """The recipe for one device: everything the lock step needs, and nothing else."""
    where = "The recipe of %s" % recipe.get("pack")
    if device not in DEVICES:
        raise PackError("%r is not a device; use one of %s." % (device, ", ".join(DEVICES)))
    devices = recipe.get("devices", {})
    if device not in devices:
        raise PackError("%s has no %s build." % (where, device.upper()))
    per_device = devices[device]
    python = _require(recipe, "python", dict, where)
    upstream = _require(recipe, "upstream", dict, where)
    base_tag = _require(recipe, "archive_tag", str, where)
    base_file = _require(recipe, "archive_file", str, where)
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
        "python": {"url": _require(python, "url", str, where + " [python]"),
                   "sha256": python.get("sha256", "").lower()},
        "upstream": {"url": _require(upstream, "url", str, where + " [upstream]"),
                     "commit": _require(upstream, "commit", str, where + " [upstream]"),
                     "sha256": upstream.get("sha256", "").lower(),
                     "importPaths": _string_list(upstream, "import_paths", where) or ["."],
                     "packages": _string_list(upstream, "packages", where)},
        "requirements": _string_list(recipe, "requirements", where) + _string_list(per_device, "requirements", where),
        "indexUrls": _string_list(per_device, "index_urls", where) + _string_list(recipe, "index_urls", where),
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
