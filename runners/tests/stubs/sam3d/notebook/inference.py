"""Stand-in for SAM 3D Objects' notebook/inference.py."""

import trimesh
from stub_behaviour import heavy_step, note
from stub_files import need
import os


class Inference:
    def __init__(self, config_file, compile=False):
        need(os.path.dirname(config_file), os.path.basename(config_file))
        note("Inference", config=config_file, compile=compile)

    def __call__(self, image, mask, seed=None, **kwargs):
        note("Inference.__call__", shape=list(image.shape), masked=int(mask.sum()), seed=seed)
        heavy_step("Inference.__call__")
        return {"glb": trimesh.tetrahedron(), "gs": None}
