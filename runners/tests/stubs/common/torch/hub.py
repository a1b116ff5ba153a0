"""torch.hub.load for local hubconf folders, as the engines use it offline."""

import importlib.util
import os


def load(repo_or_dir, model, *args, source="github", trust_repo=None, **kwargs):
    if source != "local":
        raise RuntimeError("the stub only loads local hub folders, not %s" % repo_or_dir)
    spec = importlib.util.spec_from_file_location("hubconf", os.path.join(repo_or_dir, "hubconf.py"))
    hubconf = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(hubconf)
    return getattr(hubconf, model)(*args, **kwargs)
