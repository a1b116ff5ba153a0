"""The build step: one pack archive from one lock, with no resolver and no unchecked file.

Layout of the pack root (what the application installs as a version folder):
  bin/python3.11, lib/...      the relocatable CPython with the locked packages
  engine/source/               the upstream project at its pinned commit, on the module path
  engine/<name>/               each further upstream project the engine imports, likewise
  engine/runners/              the runner scripts
  pack.json                    the stamp: engine, packVersion, capabilities, minAppBuild, device,
                               engineModules (what the self-test imports) and runner
"""
import json
import os
import re
import shutil

from . import archives, lockfile, pythonenv
from .errors import PackError
from .fetch import fetch, sha256_of
from .progress import Span
from .release import write_record

# Shares of the whole progress: fetching is by far the longest part of a first build.
FETCH_END = 0.7
INSTALL_END = 0.86
ARCHIVE_END = 0.99

PTH_NAME = "sculptory-engine.pth"


def _fetch_inputs(lock, cache_dir, span):
    """Fetches and checks every input; returns {sha256: path}."""
    entries = [("Python", lock["python"]), ("the upstream source", lock["upstream"])]
    entries += [("the upstream source %s" % source["name"], source) for source in lock["extraUpstreams"]]
    entries += [(entry["filename"], entry) for entry in lock["packages"]]
    total = sum(entry.get("size", 0) for _, entry in entries) or 1
    done_before = 0
    paths = {}
    for label, entry in entries:
        size = entry.get("size", 0)

        def report(done, _total, label=label, base=done_before):
            span.report((base + done) / total, "Downloading %s" % label)

        span.report(done_before / total, "Checking %s" % label)
        paths[entry["sha256"]] = fetch(entry["url"], entry["sha256"], cache_dir, report, label)
        done_before += size
    span.report(1.0, "Every input matched its SHA-256")
    return paths


def _install_packages(root, lock, paths, work_dir):
    """Installs the wheels, then each source archive in the lock's order (build tools first),
    every file with its digest required."""
    wheels = [entry for entry in lock["packages"] if entry["kind"] == "wheel"]
    sdists = [entry for entry in lock["packages"] if entry["kind"] == "sdist"]
    if wheels:
        _pip_install_files(root, wheels, paths, work_dir, "wheels", [], "installing the locked wheels")
    for entry in sdists:
        # Built against what is installed already (torch, the locked build tools).
        _pip_install_files(root, [entry], paths, work_dir, "sdist-" + entry["sha256"][:16], ["--no-build-isolation"],
                           "building %s from its source archive" % entry["filename"], lock["buildEnvironment"])


def _pip_install_files(root, entries, paths, work_dir, folder_name, extra, what, environment=None):
    folder = os.path.join(work_dir, folder_name)
    os.makedirs(folder, exist_ok=True)
    lines = []
    for entry in entries:
        # pip reads the name and version from the file name, so each file gets its own.
        target = os.path.join(folder, entry["filename"])
        shutil.copyfile(paths[entry["sha256"]], target)
        lines.append("%s --hash=sha256:%s" % (target, entry["sha256"]))
    requirements = folder + ".txt"
    with open(requirements, "w", encoding="utf-8") as stream:
        stream.write("\n".join(lines) + "\n")
    pythonenv.pip(root, ["install", "--no-index", "--no-deps", "--require-hashes", "--no-warn-script-location",
                         "--quiet", *extra, "-r", requirements], what, environment)


def _install_upstream(root, lock, paths):
    """Unpacks each upstream source below engine/, then builds the packages they name and puts
    their import paths on the module path."""
    engine = os.path.join(root, "engine")
    folders = []
    for source, relative in lockfile.source_folders(lock):
        folder = archives.plain_folder(engine, relative)
        archives.extract(paths[source["sha256"]], folder, strip_components=1)
        folders.append((source, folder))
    site = pythonenv.purelib(root)
    entries = []
    for source, folder in folders:
        for package in source["packages"]:
            package_folder = os.path.normpath(os.path.join(folder, package))
            if package_folder != folder and not package_folder.startswith(folder + os.sep):
                raise PackError("The upstream package %r lies outside its upstream source." % package)
            pythonenv.pip(root, ["install", "--no-index", "--no-deps", "--no-build-isolation", "--quiet",
                                 "--no-warn-script-location", package_folder],
                          "building %s from the upstream source" % os.path.basename(package_folder),
                          lock["buildEnvironment"])
        # The upstream code is imported from where it lies; the .pth entries are relative to
        # site-packages, so the pack still finds it after it was moved.
        for relative in source["importPaths"]:
            import_folder = os.path.normpath(os.path.join(folder, relative))
            if import_folder != folder and not import_folder.startswith(folder + os.sep):
                raise PackError("The import path %r lies outside its upstream source." % relative)
            entries.append(os.path.relpath(import_folder, site))
    with open(os.path.join(site, PTH_NAME), "w", encoding="utf-8") as stream:
        stream.write("\n".join(entries) + "\n")


def _copy_runners(runners_dir, root, runner):
    if not os.path.isdir(runners_dir):
        raise PackError("There are no runner scripts at %s." % runners_dir)
    if not os.path.isfile(os.path.join(runners_dir, runner)):
        raise PackError("The runner script %s is not in %s." % (runner, runners_dir))
    ignore = shutil.ignore_patterns("__pycache__", "tests", ".*", "*.pyc")
    shutil.copytree(runners_dir, os.path.join(root, "engine", "runners"), ignore=ignore, symlinks=False)


# A launcher's first line names the absolute path of the Python it was made for.
ABSOLUTE_PYTHON_SHEBANG = re.compile(rb"^#!/\S*/python3?(\.\d+)?\s*$")
# A first line the shell runs and Python reads as a string: it starts the pack's own Python
# next to the launcher, wherever the pack was unpacked.
RELOCATABLE_LAUNCHER = (b"#!/bin/sh\n"
                        b"'''exec' \"$(dirname -- \"$(realpath -- \"$0\")\")/python3.11\" \"$0\" \"$@\"\n"
                        b"' '''\n")


def _relocate_scripts(root):
    """Rewrites the launchers in bin/ so that they find the pack's Python wherever it lies."""
    bin_dir = os.path.join(root, "bin")
    for name in sorted(os.listdir(bin_dir)):
        path = os.path.join(bin_dir, name)
        if os.path.islink(path) or not os.path.isfile(path):
            continue
        with open(path, "rb") as stream:
            first = stream.readline()
            if not ABSOLUTE_PYTHON_SHEBANG.match(first):
                continue
            rest = stream.read()
        with open(path, "wb") as stream:
            stream.write(RELOCATABLE_LAUNCHER + rest)


def _write_stamp(root, lock):
    stamp = {"engine": lock["engine"], "packVersion": lock["packVersion"],
             "capabilities": lock["capabilities"], "minAppBuild": lock["minAppBuild"], "device": lock["device"],
             # What the application's self-test imports, and the script it runs the engine with.
             "engineModules": lock["engineModules"], "runner": lock["runner"]}
    with open(os.path.join(root, "pack.json"), "w", encoding="utf-8") as stream:
        json.dump(stamp, stream, indent=2, sort_keys=True)
        stream.write("\n")


def build(lock_path, runners_dir, out_dir, cache_dir, work_dir, progress, compress=True):
    """Builds the pack of one lock into `out_dir`; returns (archive, sha256, record)."""
    lock = lockfile.read(lock_path)
    out_dir = os.path.abspath(out_dir)
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    try:
        paths = _fetch_inputs(lock, cache_dir, Span(progress, 0.0, FETCH_END))

        progress.report(FETCH_END, "Unpacking Python")
        root = pythonenv.unpack_python(paths[lock["python"]["sha256"]], os.path.join(work_dir, "pack"))
        progress.report(FETCH_END + 0.02, "Installing the engine's packages")
        _install_packages(root, lock, paths, work_dir)
        progress.report(INSTALL_END - 0.04, "Installing the engine")
        _install_upstream(root, lock, paths)
        _copy_runners(runners_dir, root, lock["runner"])
        _relocate_scripts(root)
        _write_stamp(root, lock)

        os.makedirs(out_dir, exist_ok=True)
        # A pack built on the user's computer is unpacked right away: compressing it first
        # would only cost time, so it may stay a plain tar archive.
        top = lock["archiveFile"][: -len(".tar.gz")]
        archive = os.path.join(out_dir, lock["archiveFile"] if compress else top + ".tar")
        span = Span(progress, INSTALL_END, ARCHIVE_END)
        archives.make_pack_archive(root, archive, top, compress,
                                   lambda fraction: span.report(fraction, "Packing the engine"))
        progress.report(ARCHIVE_END, "Checking the archive")
        digest = sha256_of(archive)
        record = write_record(lock, archive, digest, out_dir)
        progress.report(1.0, "Built %s" % os.path.basename(archive))
        return archive, digest, record
    finally:
        shutil.rmtree(work_dir, ignore_errors=True)
