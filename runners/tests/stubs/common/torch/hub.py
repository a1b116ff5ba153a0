"""torch.hub.load for local hubconf folders, as the engines use it offline."""

import os
import runpy


def load(repo_or_dir, model, *args, source="github", trust_repo=None, **kwargs):
    if source != "local":
        raise RuntimeError("the stub only loads local hub folders, not %s" % repo_or_dir)
    hubconf = runpy.run_path(os.path.join(repo_or_dir, "hubconf.py"), run_name="hubconf")
    return hubconf[model](*args, **kwargs)
