"""Lock files: every file a pack is built from, with its address, size and SHA-256.

A lock (locks/<pack>.<device>.lock.json) is made once per engine version by the lock step
and kept in the repository; a build reads nothing else, so it needs no resolver and takes
only files whose digests the lock names.
"""
import json
import os
import re

from .errors import PackError
from .fetch import is_hex_digest

FORMAT = 1
PLATFORM = "linux-x86_64"


def lock_name(pack, device):
    return "%s.%s.lock.json" % (pack, device)


def source_folders(described):
    """(source, folder below the pack's engine/) of each upstream source of a lock or a resolved
    recipe, in the order they are unpacked: the engine's own in "source", each extra one in its
    name's folder or, with `into`, inside an earlier one (a git submodule its archive lacks)."""
    folders = [(described["upstream"], "source")]
    for source in described.get("extraUpstreams", []):
        folders.append((source, source.get("into") or source["name"]))
    return folders


def check_into(into, earlier, where):
    """Raises PackError unless `into` is a plain relative path inside one of the `earlier` folders."""
    parts = into.split("/")
    if any(part in ("", ".", "..") for part in parts) or "\\" in into or len(parts) < 2 or parts[0] not in earlier:
        raise PackError("%s: %r is not a folder inside an earlier upstream source." % (where, into))


def _is_text_list(value):
    return isinstance(value, list) and all(isinstance(item, str) for item in value)


def _check_file_entry(entry, where):
    if not isinstance(entry, dict):
        raise PackError("%s is not an object." % where)
    for key in ("url", "sha256"):
        if not isinstance(entry.get(key), str) or not entry[key]:
            raise PackError("%s lacks its %s." % (where, key))
    if not is_hex_digest(entry["sha256"]):
        raise PackError("%s has no valid SHA-256." % where)
    size = entry.get("size", 0)
    if not isinstance(size, int) or size < 0:
        raise PackError("%s has an invalid size." % where)


def validate(lock, where="The lock"):
    """Raises PackError unless `lock` is a complete lock of this format."""
    if not isinstance(lock, dict) or lock.get("format") != FORMAT:
        raise PackError("%s is not a pack lock of format %d." % (where, FORMAT))
    for key in ("pack", "device", "engine", "version", "archiveTag", "archiveFile", "recipeDigest", "platform"):
        if not isinstance(lock.get(key), str) or not lock[key]:
            raise PackError("%s lacks %r." % (where, key))
    if not lock["archiveFile"].endswith(".tar.gz"):
        raise PackError("%s names an archive that is not a .tar.gz file." % where)
    if lock["platform"] != PLATFORM:
        raise PackError("%s is for %s, not %s." % (where, lock["platform"], PLATFORM))
    if not isinstance(lock.get("packVersion"), str):
        raise PackError("%s lacks 'packVersion'." % where)
    if not isinstance(lock.get("capabilities"), list) or not all(isinstance(w, str) for w in lock["capabilities"]):
        raise PackError("%s has no list of capabilities." % where)
    if not isinstance(lock.get("minAppBuild"), int):
        raise PackError("%s lacks 'minAppBuild'." % where)
    for key in ("engineModules", "optionalImports", "builtModules"):
        if not _is_text_list(lock.get(key)):
            raise PackError("%s has no list %r." % (where, key))
    if not lock["engineModules"]:
        raise PackError("%s names none of the engine's modules." % where)
    environment = lock.get("buildEnvironment")
    if not isinstance(environment, dict) or not all(isinstance(v, str) for v in environment.values()):
        raise PackError("%s has no build environment." % where)
    if not isinstance(lock.get("runner"), str) or not re.fullmatch(r"[A-Za-z0-9_]+\.py", lock["runner"]):
        raise PackError("%s names no runner script." % where)
    _check_file_entry(lock.get("python"), where + ": its Python")
    extras = lock.get("extraUpstreams")
    if not isinstance(extras, list):
        raise PackError("%s has no list of extra upstream sources." % where)
    for index, source in enumerate([lock.get("upstream")] + extras):
        label = "%s: its upstream source" % where if index == 0 else "%s: extra upstream source %d" % (where, index)
        _check_file_entry(source, label)
        for key in ("importPaths", "packages"):
            if not _is_text_list(source.get(key)):
                raise PackError("%s lacks %r." % (label, key))
        if index and (not isinstance(source.get("name"), str) or not re.fullmatch(r"[a-z0-9][a-z0-9-]*", source["name"])
                      or source["name"] in ("source", "runners")):
            raise PackError("%s has no folder name." % label)
        if index and source.get("into") is not None:
            if not isinstance(source["into"], str):
                raise PackError("%s has no folder to go into." % label)
            check_into(source["into"], ["source"] + [extra["name"] for extra in extras[:index - 1]], label)
    packages = lock.get("packages")
    if not isinstance(packages, list):
        raise PackError("%s has no list of packages." % where)
    for index, entry in enumerate(packages):
        _check_file_entry(entry, "%s: package %d" % (where, index + 1))
        if entry.get("kind") not in ("wheel", "sdist"):
            raise PackError("%s: package %d is neither a wheel nor a source archive." % (where, index + 1))
        if entry.get("role", "runtime") not in ("runtime", "build"):
            raise PackError("%s: package %d is needed neither to run nor to build." % (where, index + 1))
        if not _is_text_list(entry.get("buildRequires", [])) or not _is_text_list(entry.get("topLevel", [])):
            raise PackError("%s: package %d has a malformed list of build requirements or modules."
                            % (where, index + 1))
        if not isinstance(entry.get("filename"), str) or "/" in entry["filename"] or entry["filename"] in ("", ".", ".."):
            raise PackError("%s: package %d has no plain file name." % (where, index + 1))


def read(path):
    try:
        with open(path, "r", encoding="utf-8") as stream:
            lock = json.load(stream)
    except FileNotFoundError as error:
        raise PackError("There is no lock at %s; run the lock step first." % path) from error
    except (OSError, ValueError) as error:
        raise PackError("The lock %s cannot be read: %s" % (path, error)) from error
    validate(lock, "The lock %s" % os.path.basename(path))
    return lock


def write(lock, path):
    validate(lock)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as stream:
        json.dump(lock, stream, indent=2, sort_keys=True)
        stream.write("\n")
    os.replace(temporary, path)
