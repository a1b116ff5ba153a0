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

from . import archives, buildreqs, distributions, imports, lockfile, pythonenv, recipe as recipes
from .errors import PackError
from .fetch import fetch, fetch_and_record, file_name
from .progress import Span

# Build tools that are source archives bring build tools of their own; this many rounds of
# that is plenty.
MAX_BUILD_ROUNDS = 5


def _resolve(python_root, requirements, resolved, work_dir, what, constraints=()):
    """pip's answer to installing `requirements` into an empty Python: the items of its report."""
    stem = os.path.join(work_dir, "resolve-%d" % len(os.listdir(work_dir)))
    with open(stem + ".in", "w", encoding="utf-8") as stream:
        stream.write("\n".join(requirements) + "\n")
    report = stem + ".json"
    arguments = ["install", "--dry-run", "--ignore-installed", "--quiet", "--report", report, "-r", stem + ".in"]
    if constraints:
        with open(stem + ".constraints", "w", encoding="utf-8") as stream:
            stream.write("\n".join(constraints) + "\n")
        arguments += ["-c", stem + ".constraints"]
    indexes = resolved["indexUrls"]
    if indexes:
        arguments += ["--index-url", indexes[0]]
        for extra in indexes[1:]:
            arguments += ["--extra-index-url", extra]
    for page in resolved["findLinks"]:
        arguments += ["--find-links", page]
    pythonenv.pip(python_root, arguments, "resolving " + what)
    with open(report, "r", encoding="utf-8") as stream:
        return json.load(stream).get("install", [])


def _locked_package(item, cache_dir, report, role):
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
    path, sha256, size = fetch_and_record(url, cache_dir, listed, report, filename)
    # Addresses are kept without a fragment: the digest lives beside them.
    url = urllib.parse.urldefrag(url).url
    entry = {"name": name, "version": metadata.get("version", ""), "url": url, "filename": filename,
             "sha256": sha256, "size": size, "kind": "wheel" if filename.endswith(".whl") else "sdist", "role": role}
    if entry["kind"] == "sdist":
        entry["buildRequires"] = buildreqs.build_requires(path, filename)
    entry["topLevel"] = distributions.top_level_modules(path, filename, name)
    return entry


def _lock_build_tools(python_root, resolved, runtime, upstream_requires, cache_dir, work_dir, span):
    """Locks what the source archives (and the upstream packages) build with.

    Each round resolves the build requirements not yet locked, held to the versions already
    locked, and looks again at the source archives that round added.
    """
    locked = {buildreqs.canonical_name(entry["name"]) for entry in runtime}
    pins = ["%s==%s" % (entry["name"], entry["version"]) for entry in runtime if entry["version"]]
    pending = [entry["buildRequires"] for entry in runtime if entry["kind"] == "sdist"] + [upstream_requires]
    locked_now = []
    for round_number in range(MAX_BUILD_ROUNDS):
        requirements = sorted({requirement for requires in pending for requirement in requires})
        if not requirements:
            return locked_now
        span.report(round_number / MAX_BUILD_ROUNDS, "Resolving the build requirements")
        items = _resolve(python_root, requirements, resolved, work_dir,
                         "the build requirements of %s" % resolved["pack"], pins)
        added = []
        for item in items:
            name = item.get("metadata", {}).get("name", "?")
            if buildreqs.canonical_name(name) in locked:
                continue
            entry = _locked_package(item, cache_dir, None, "build")
            locked.add(buildreqs.canonical_name(name))
            if entry["version"]:
                pins.append("%s==%s" % (entry["name"], entry["version"]))
            added.append(entry)
        locked_now.extend(added)
        pending = [entry["buildRequires"] for entry in added if entry["kind"] == "sdist"]
    raise PackError("The build requirements of %s do not settle after %d rounds."
                    % (resolved["pack"], MAX_BUILD_ROUNDS))


def _build_order(sdists):
    """The source archives in an order where each comes after the ones it builds with."""
    remaining = sorted(sdists, key=_package_order)
    ordered = []
    while remaining:
        names = {buildreqs.canonical_name(entry["name"]) for entry in remaining}
        ready = [entry for entry in remaining
                 if not (set(map(buildreqs.requirement_name, entry["buildRequires"]))
                         & (names - {buildreqs.canonical_name(entry["name"])}))]
        if not ready:
            raise PackError("The source archives %s need each other to build."
                            % ", ".join(entry["filename"] for entry in remaining))
        for entry in ready:
            ordered.append(entry)
        remaining = [entry for entry in remaining if entry not in ready]
    return ordered


def _package_order(entry):
    return entry["kind"] != "wheel", entry["name"].lower()


def _import_problems(described, archive_paths, packages, cache_dir, work_dir):
    """What the upstream code imports, and what the locked packages it reaches import in turn,
    that neither Python nor a locked package provides.

    `described` is a resolved recipe or a lock (both name the sources, the engine modules
    and the optional imports alike); `archive_paths` are the sources' archives in order. The
    packages are read from their files in the cache (fetched by digest where missing).
    """
    roots = []
    for (source, relative), archive in zip(lockfile.source_folders(described), archive_paths):
        folder = archives.plain_folder(os.path.join(work_dir, "engine"), relative)
        archives.extract(archive, folder, strip_components=1)
        roots += [os.path.normpath(os.path.join(folder, path)) for path in source["importPaths"] + source["packages"]]
    opened = []
    try:
        for entry in packages:
            path = fetch(entry["url"], entry["sha256"], cache_dir, label=entry["filename"])
            opened.append(distributions.read(path, entry["filename"], entry["name"], entry.get("version", "")))
        return imports.missing_modules(roots, described["engineModules"], opened,
                                       described.get("optionalImports", []), described.get("builtModules", []))
    finally:
        for distribution in opened:
            distribution.close()


def lock(recipes_dir, pack, device, locks_dir, cache_dir, progress):
    """Writes locks/<pack>.<device>.lock.json and returns its path."""
    resolved = recipes.resolve(recipes.load(recipes_dir, pack), device)
    work_dir = tempfile.mkdtemp(prefix="sculptory-lock-")
    try:
        progress.report(0.0, "Fetching Python")
        # The recipe pins the digest: this Python runs below, so it is never taken unchecked.
        python_path, python_sha, python_size = fetch_and_record(
            resolved["python"]["url"], cache_dir, resolved["python"]["sha256"])
        python_root = pythonenv.unpack_python(python_path, os.path.join(work_dir, "python"))

        progress.report(0.1, "Resolving the requirements")
        items = _resolve(python_root, resolved["requirements"], resolved, work_dir,
                         "the requirements of %s" % resolved["pack"])

        runtime = []
        span = Span(progress, 0.2, 0.8)
        for index, item in enumerate(items):
            span.report(index / max(len(items), 1), "Fetching %s" % item.get("metadata", {}).get("name", "?"))
            runtime.append(_locked_package(item, cache_dir, None, "runtime"))
        runtime.sort(key=_package_order)

        progress.report(0.8, "Fetching the upstream source")
        sources = []
        for source in [resolved["upstream"]] + resolved["extraUpstreams"]:
            path, sha256, size = fetch_and_record(source["url"], cache_dir, source["sha256"] or None)
            sources.append((dict(source, sha256=sha256, size=size), path))
        upstream_requires = [requirement for source, path in sources for package in source["packages"]
                             for requirement in buildreqs.build_requires(path, "the upstream package " + package,
                                                                          package)]

        build_tools = _lock_build_tools(python_root, resolved, runtime, upstream_requires, cache_dir, work_dir,
                                        Span(progress, 0.85, 0.95))
        # Wheels first, then source archives in the order they build: build tools before the
        # archives that need them.
        packages = [entry for entry in build_tools + runtime if entry["kind"] == "wheel"]
        packages.sort(key=_package_order)
        packages += _build_order([entry for entry in build_tools + runtime if entry["kind"] == "sdist"])

        progress.report(0.95, "Checking the engine's imports")
        problems = _import_problems(resolved, [path for _, path in sources], packages, cache_dir, work_dir)
        if problems:
            raise PackError("%s cannot run on its lock: %s. Add what provides it to the recipe's requirements, "
                            "or pin versions that fit together." % (resolved["pack"], "; ".join(problems)))

        entry = {
            "format": lockfile.FORMAT,
            "platform": lockfile.PLATFORM,
            "recipeDigest": recipes.digest(resolved),
            "python": {"url": resolved["python"]["url"], "sha256": python_sha, "size": python_size},
            "upstream": sources[0][0],
            "extraUpstreams": [source for source, _ in sources[1:]],
            "packages": packages,
        }
        for key in ("pack", "device", "engine", "version", "packVersion", "capabilities", "minAppBuild",
                    "archiveTag", "archiveFile", "engineModules", "runner", "optionalImports", "builtModules",
                    "buildEnvironment"):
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


def check(recipes_dir, locks_dir, cache_dir):
    """Every problem of the locks: stale ones, and fresh ones whose upstream code (or a locked
    package it reaches) imports a module nothing locked provides. Fetches the upstream
    archives and the locked packages (by digest) to read them."""
    problems = stale_locks(recipes_dir, locks_dir)
    troubled = {name for name, _ in problems}
    for name in sorted(os.listdir(locks_dir)) if os.path.isdir(locks_dir) else []:
        if not name.endswith(".lock.json") or name in troubled:
            continue
        locked = lockfile.read(os.path.join(locks_dir, name))
        work_dir = tempfile.mkdtemp(prefix="sculptory-check-")
        try:
            paths = [fetch(source["url"], source["sha256"], cache_dir)
                     for source in [locked["upstream"]] + locked["extraUpstreams"]]
            missing = _import_problems(locked, paths, locked["packages"], cache_dir, work_dir)
        except PackError as error:
            missing = [error.message]
        finally:
            shutil.rmtree(work_dir, ignore_errors=True)
        if missing:
            problems.append((name, "; ".join(missing)))
    return problems
