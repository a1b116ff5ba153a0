"""The lock step: resolves one recipe for one device into exact files with their digests.

Run by whoever has the internet (the release process), once per engine version. pip of the
pack's own Python resolves the requirements against the recipe's package indexes without
installing anything (--dry-run --report); every resolved file, the Python distribution and
the upstream source archive are then fetched and their SHA-256 written into the lock. A
digest the index publishes must match the file.
"""
import json
import os
import shutil
import tempfile
import urllib.parse

from . import lockfile, pythonenv, recipe as recipes
from .errors import PackError
from .fetch import fetch_and_record, file_name
from .progress import Span


def _resolve(python_root, resolved, work_dir):
    requirements = os.path.join(work_dir, "requirements.in")
    with open(requirements, "w", encoding="utf-8") as stream:
        stream.write("\n".join(resolved["requirements"]) + "\n")
    report = os.path.join(work_dir, "resolution.json")
    arguments = ["install", "--dry-run", "--ignore-installed", "--quiet", "--report", report, "-r", requirements]
    indexes = resolved["indexUrls"]
    if indexes:
        arguments += ["--index-url", indexes[0]]
        for extra in indexes[1:]:
            arguments += ["--extra-index-url", extra]
    pythonenv.pip(python_root, arguments, "resolving the requirements of %s" % resolved["pack"])
    with open(report, "r", encoding="utf-8") as stream:
        return json.load(stream).get("install", [])


def _locked_package(item, cache_dir, report):
    info = item.get("download_info", {})
    metadata = item.get("metadata", {})
    name = metadata.get("name", "?")
    if "vcs_info" in info or "dir_info" in info:
        raise PackError("%s comes from a version-control checkout or a folder, which cannot be locked; "
                        "name an archive address in the recipe instead." % name)
    url = info.get("url")
    if not url:
        raise PackError("pip named no address for %s." % name)
    listed = info.get("archive_info", {}).get("hashes", {}).get("sha256")
    filename = file_name(url)
    _, sha256, size = fetch_and_record(url, cache_dir, listed, report, filename)
    # Addresses are kept without a fragment: the digest lives beside them.
    url = urllib.parse.urldefrag(url).url
    return {"name": name, "version": metadata.get("version", ""), "url": url, "filename": filename,
            "sha256": sha256, "size": size, "kind": "wheel" if filename.endswith(".whl") else "sdist"}


def lock(recipes_dir, pack, device, locks_dir, cache_dir, progress):
    """Writes locks/<pack>.<device>.lock.json and returns its path."""
    resolved = recipes.resolve(recipes.load(recipes_dir, pack), device)
    work_dir = tempfile.mkdtemp(prefix="sculptory-lock-")
    try:
        progress.report(0.0, "Fetching Python")
        python_path, python_sha, python_size = fetch_and_record(
            resolved["python"]["url"], cache_dir, resolved["python"]["sha256"] or None)
        python_root = pythonenv.unpack_python(python_path, os.path.join(work_dir, "python"))

        progress.report(0.1, "Resolving the requirements")
        items = _resolve(python_root, resolved, work_dir)

        packages = []
        span = Span(progress, 0.2, 0.9)
        for index, item in enumerate(items):
            span.report(index / max(len(items), 1), "Fetching %s" % item.get("metadata", {}).get("name", "?"))
            packages.append(_locked_package(item, cache_dir, None))
        packages.sort(key=lambda entry: (entry["kind"] != "wheel", entry["name"].lower()))

        progress.report(0.9, "Fetching the upstream source")
        upstream = resolved["upstream"]
        _, upstream_sha, upstream_size = fetch_and_record(upstream["url"], cache_dir, upstream["sha256"] or None)

        entry = {
            "format": lockfile.FORMAT,
            "platform": lockfile.PLATFORM,
            "recipeDigest": recipes.digest(resolved),
            "python": {"url": resolved["python"]["url"], "sha256": python_sha, "size": python_size},
            "upstream": {"url": upstream["url"], "commit": upstream["commit"], "sha256": upstream_sha,
                         "size": upstream_size, "importPaths": upstream["importPaths"],
                         "packages": upstream["packages"]},
            "packages": packages,
        }
        for key in ("pack", "device", "engine", "version", "packVersion", "capabilities", "minAppBuild",
                    "archiveTag", "archiveFile"):
            entry[key] = resolved[key]
        os.makedirs(locks_dir, exist_ok=True)
        path = os.path.join(locks_dir, lockfile.lock_name(pack, device))
        lockfile.write(entry, path)
        progress.report(1.0, "Locked %d packages" % len(packages))
        return path
    finally:
        shutil.rmtree(work_dir, ignore_errors=True)


def stale_locks(recipes_dir, locks_dir):
    """Locks whose recipe changed since they were made, or that have no recipe: (name, reason)."""
    problems = []
    if not os.path.isdir(locks_dir):
        return problems
    for name in sorted(os.listdir(locks_dir)):
        if not name.endswith(".lock.json"):
            continue
        try:
            locked = lockfile.read(os.path.join(locks_dir, name))
            resolved = recipes.resolve(recipes.load(recipes_dir, locked["pack"]), locked["device"])
        except PackError as error:
            problems.append((name, error.message))
            continue
        if name != lockfile.lock_name(locked["pack"], locked["device"]):
            problems.append((name, "its name does not match its pack and device"))
        elif recipes.digest(resolved) != locked["recipeDigest"]:
            problems.append((name, "its recipe changed since it was made; run the lock step again"))
    return problems
