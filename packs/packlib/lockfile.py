"""Lock files: every file a pack is built from, with its address, size and SHA-256.

A lock (locks/<pack>.<device>.lock.json) is made once per engine version by the lock step
and kept in the repository; a build reads nothing else, so it needs no resolver and takes
only files whose digests the lock names.
"""
import json
import os

from .errors import PackError
from .fetch import is_hex_digest

FORMAT = 1
PLATFORM = "linux-x86_64"


def lock_name(pack, device):
    return "%s.%s.lock.json" % (pack, device)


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
    _check_file_entry(lock.get("python"), where + ": its Python")
    upstream = lock.get("upstream")
    _check_file_entry(upstream, where + ": its upstream source")
    for key in ("importPaths", "packages"):
        if not isinstance(upstream.get(key), list):
            raise PackError("%s: its upstream source lacks %r." % (where, key))
    packages = lock.get("packages")
    if not isinstance(packages, list):
        raise PackError("%s has no list of packages." % where)
    for index, entry in enumerate(packages):
        _check_file_entry(entry, "%s: package %d" % (where, index + 1))
        if entry.get("kind") not in ("wheel", "sdist"):
            raise PackError("%s: package %d is neither a wheel nor a source archive." % (where, index + 1))
        if entry.get("role", "runtime") not in ("runtime", "build"):
            raise PackError("%s: package %d is needed neither to run nor to build." % (where, index + 1))
        requires = entry.get("buildRequires", [])
        if not isinstance(requires, list) or not all(isinstance(item, str) for item in requires):
            raise PackError("%s: package %d has no list of build requirements." % (where, index + 1))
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
