"""Stand-in for SAM 3D Objects' notebook/inference.py (Inference).

Upstream keeps this module in the checkout's "notebook" folder, outside the installed
"sam3d_objects" package; its demo.py puts that folder on the module path. Inference
(config_file, compile) reads the pipeline.yaml it is given; calling it with an image array, a
mask and a seed returns a dictionary whose "glb" is a trimesh mesh.
"""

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
