"""Finding an engine's installed weights before anything heavy loads.

Weights come from the request's model folder, or from the model-hub cache the app keeps
(HF_HOME, laid out as the hub's own client lays it out: "models--owner--name" with
"refs/main" naming the snapshot in "snapshots/"). Nothing is ever downloaded here.
"""

import os

from .failures import MissingWeights


def hub_cache(environ=os.environ):
    for name in ("HUGGINGFACE_HUB_CACHE", "HF_HUB_CACHE"):
        if environ.get(name):
            return environ[name]
    home = environ.get("HF_HOME") or os.path.join(os.path.expanduser("~"), ".cache", "huggingface")
    return os.path.join(home, "hub")


def hub_folder_name(repo_id):
    return "models--" + repo_id.replace("/", "--")


def hub_snapshot(repo_id, environ=os.environ):
    """The snapshot folder of a cached hub repository, or None when it is not cached."""
    folder = os.path.join(hub_cache(environ), hub_folder_name(repo_id))
    snapshots = os.path.join(folder, "snapshots")
    try:
        with open(os.path.join(folder, "refs", "main"), encoding="utf-8") as ref:
            revision = ref.read().strip()
        if revision and os.sep not in revision and revision not in (".", ".."):
            candidate = os.path.join(snapshots, revision)
            if os.path.isdir(candidate):
                return candidate
    except OSError:
        pass
    try:
        revisions = [os.path.join(snapshots, name) for name in os.listdir(snapshots)]
    except OSError:
        return None
    revisions = [path for path in revisions if os.path.isdir(path)]
    return max(revisions, key=os.path.getmtime) if revisions else None


def find_model_folder(marker, explicit="", hub_repo=None, candidates=(), environ=os.environ):
    """The first folder holding `marker` (a path relative to it): the request's model folder,
    then each candidate, then the cached hub snapshot of `hub_repo`."""
    tried = []
    folders = [explicit] if explicit else []
    folders += [path for path in candidates if path]
    if hub_repo:
        snapshot = hub_snapshot(hub_repo, environ)
        folders.append(snapshot or os.path.join(hub_cache(environ), hub_folder_name(hub_repo)))
    for folder in folders:
        if os.path.exists(os.path.join(folder, marker)):
            return folder
        tried.append(os.path.join(folder, marker))
    raise MissingWeights("no %s (looked for %s)" % (marker, ", ".join(tried) or "a model folder"))


def require_files(folder, names):
    missing = [name for name in names if not os.path.exists(os.path.join(folder, name))]
    if missing:
        raise MissingWeights("%s is missing %s" % (folder, ", ".join(missing)))
    return folder
