"""How upstream loaders fail on a missing weights file: FileNotFoundError naming it."""

import os


def need(folder, *names):
    for name in names:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            raise FileNotFoundError(2, "No such file or directory", path)
