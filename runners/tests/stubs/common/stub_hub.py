"""How the model hub's client finds a repository offline, for the stand-ins that load by
repository id (huggingface_hub's snapshot_download and hf_hub_download with
HF_HUB_OFFLINE=1): the cache folder "models--owner--name" under HF_HUB_CACHE (or
HUGGINGFACE_HUB_CACHE, or HF_HOME/hub), the snapshot that "refs/main" names, and an error
naming offline mode when any of it is missing."""

import os


class LocalEntryNotFoundError(OSError):
    pass


def cache_root():
    for name in ("HF_HUB_CACHE", "HUGGINGFACE_HUB_CACHE"):
        if os.environ.get(name):
            return os.environ[name]
    return os.path.join(os.environ.get("HF_HOME", os.path.expanduser("~/.cache/huggingface")), "hub")


def snapshot(repo_id, filename=None):
    """The cached snapshot folder of `repo_id` (or the path of `filename` in it)."""
    if repo_id.startswith("/") or repo_id.count("/") > 1:
        raise ValueError("Repo id must be in the form 'repo_name' or 'namespace/repo_name': '%s'." % repo_id)
    folder = os.path.join(cache_root(), "models--" + repo_id.replace("/", "--"))
    try:
        with open(os.path.join(folder, "refs", "main"), encoding="utf-8") as ref:
            revision = ref.read().strip()
    except OSError:
        revision = ""
    path = os.path.join(folder, "snapshots", revision) if revision else ""
    if filename:
        path = os.path.join(path, filename) if path else ""
    if not path or not os.path.exists(path):
        raise LocalEntryNotFoundError(
            "Cannot find the requested files in the disk cache and outgoing traffic has been disabled "
            "(offline mode is enabled): %s%s" % (repo_id, "/" + filename if filename else ""))
    return path
