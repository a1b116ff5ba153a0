#!/usr/bin/env python3
"""Sculptory's engine-pack tool.

  packtool.py lock    --pack engine-triposr --device cuda   resolve a recipe into a lock (needs the internet)
  packtool.py build   --lock locks/engine-triposr.cuda.lock.json --runners ../runners --out dist
  packtool.py release --data ../data/engine-packs.json --server https://... dist/*.release.json
  packtool.py check                                         every lock matches its recipe and provides every
                                                            module its upstream code and its packages import
  packtool.py sources --pack engine-triposr --device cuda   where locking and building fetch from, as JSON

The application runs "build" itself (with --progress json) to make a pack on the user's
computer when no release server publishes one, after "lock" (also with --progress json)
where no lock was committed.
"""
import argparse
import json
import os
import shutil
import signal
import sys
import tempfile

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, HERE)

from packlib import builder, locker, recipe, release, sources  # noqa: E402
from packlib.errors import PackError  # noqa: E402
from packlib.progress import Progress  # noqa: E402


def default_cache():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "sculptory-packs")


def parse(arguments):
    parser = argparse.ArgumentParser(prog="packtool.py", description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)

    lock = commands.add_parser("lock", help="resolve one recipe for one device into a lock file")
    lock.add_argument("--pack", required=True)
    lock.add_argument("--device", required=True, choices=("cuda", "cpu"))
    lock.add_argument("--recipes", default=os.path.join(HERE, "recipes"))
    lock.add_argument("--locks", default=os.path.join(HERE, "locks"))
    lock.add_argument("--cache", default=default_cache())
    lock.add_argument("--progress", choices=("text", "json"), default="text")

    build = commands.add_parser("build", help="build the pack archive of one lock")
    build.add_argument("--lock", required=True)
    build.add_argument("--runners", required=True, help="the folder of runner scripts to put into the pack")
    build.add_argument("--out", required=True)
    build.add_argument("--cache", default=default_cache())
    build.add_argument("--work", help="an empty folder to build in (removed afterwards)")
    build.add_argument("--no-compress", action="store_true", help="write a plain .tar (for installing at once)")
    build.add_argument("--progress", choices=("text", "json"), default="text")

    publish = commands.add_parser("release", help="record published archives in the data file")
    publish.add_argument("--data", required=True)
    publish.add_argument("--server", help="the release server's base address")
    publish.add_argument("records", nargs="*")

    check = commands.add_parser("check", help="report locks that no longer match their recipes or lack a module "
                                              "their upstream code or its packages import")
    check.add_argument("--recipes", default=os.path.join(HERE, "recipes"))
    check.add_argument("--locks", default=os.path.join(HERE, "locks"))
    check.add_argument("--cache", default=default_cache())

    listing = commands.add_parser("sources", help="list every address locking and building one recipe fetches "
                                                  "from and what is checked of it, as one JSON object")
    listing.add_argument("--pack", required=True)
    listing.add_argument("--device", required=True, choices=("cuda", "cpu"))
    listing.add_argument("--recipes", default=os.path.join(HERE, "recipes"))
    return parser.parse_args(arguments)


def list_sources(options):
    """Prints {"sources": [...]} (see packlib/sources.py), or {"error": "..."} when the recipe
    cannot be read: the application shows the one or the other."""
    try:
        resolved = recipe.resolve(recipe.load(options.recipes, options.pack), options.device)
        answer = {"sources": sources.fetch_sources(resolved)}
    except PackError as error:
        answer = {"error": error.message}
    sys.stdout.write(json.dumps(answer) + "\n")
    return 0


def _end_on_sigterm(signum, _frame):
    # Stop in the application (and the application's end) sends SIGTERM: ending through the
    # finally blocks removes the lock's and the build's temporary folders.
    raise SystemExit(128 + signum)


def main(arguments):
    signal.signal(signal.SIGTERM, _end_on_sigterm)
    options = parse(arguments)
    if options.command == "sources":
        return list_sources(options)
    progress = Progress(as_json=getattr(options, "progress", "text") == "json")
    try:
        if options.command == "lock":
            path = locker.lock(options.recipes, options.pack, options.device, options.locks, options.cache, progress)
            progress.finished(lock=path)
        elif options.command == "build":
            work = options.work or tempfile.mkdtemp(prefix="sculptory-pack-")
            try:
                archive, digest, record = builder.build(options.lock, options.runners, options.out, options.cache,
                                                        work, progress, compress=not options.no_compress)
            finally:
                # A lock that cannot be read fails before the build takes the folder over.
                if not options.work:
                    shutil.rmtree(work, ignore_errors=True)
            progress.finished(archive=archive, sha256=digest, record=record)
        elif options.command == "release":
            data = release.update_data_file(options.data, options.server, options.records)
            progress.finished(data=options.data, packs=len(data["checksums"]))
        elif options.command == "check":
            problems = locker.check(options.recipes, options.locks, options.cache)
            for name, reason in problems:
                sys.stderr.write("%s: %s\n" % (name, reason))
            return 1 if problems else 0
    except PackError as error:
        progress.error(error.message)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
