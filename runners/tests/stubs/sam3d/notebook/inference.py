"""Stand-in for SAM 3D Objects' notebook/inference.py (Inference).

Upstream keeps this module in the checkout's "notebook" folder, outside the installed
"sam3d_objects" package; its demo.py puts that folder on the module path. Inference
(config_file, compile) reads the pipeline.yaml it is given; calling it with an image array, a
mask and a seed returns a dictionary whose "glb" is a trimesh mesh. Like upstream's
merge_mask_to_rgba, the call embeds the mask in the image's alpha channel as
mask.astype(uint8) * 255: a boolean mask becomes 0/255, while a mask that is already 0/255
wraps around to 0/1, which the pipeline reads as nearly transparent everywhere.
"""

import os

import numpy
import trimesh
from stub_behaviour import heavy_step, note
from stub_files import need


class Inference:
    def __init__(self, config_file, compile=False):
        need(os.path.dirname(config_file), os.path.basename(config_file))
        note("Inference", config=config_file, compile=compile)

    def merge_mask_to_rgba(self, image, mask):
        mask = mask.astype(numpy.uint8) * 255
        mask = mask[..., None]
        return numpy.concatenate([image[..., :3], mask], axis=-1)

    def __call__(self, image, mask, seed=None, **kwargs):
        rgba = self.merge_mask_to_rgba(image, mask)
        alpha = rgba[..., 3]
        note("Inference.__call__", shape=list(image.shape), seed=seed, opaque=int((alpha == 255).sum()),
             alpha_values=sorted(int(value) for value in numpy.unique(alpha)))
        heavy_step("Inference.__call__")
        return {"glb": trimesh.tetrahedron(), "gs": None}
