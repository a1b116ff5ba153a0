"""Stand-in for TripoSR's tsr.system: loads like the real model and returns a tetrahedron.

Follows tsr/system.py (TSR): from_pretrained(folder, config_name, weight_name) reads both files
of a local folder; the model is called with a list of images and device; extract_mesh
(scene_codes, has_vertex_color, resolution, threshold) returns trimesh meshes in TripoSR's own
axes; run.py sets renderer.set_chunk_size. The photo it is called with is noted (mode, size,
corner colour) so tests see how the runner prepared it.
"""

import os

import trimesh
from stub_behaviour import heavy_step, image_size, note


class _Renderer:
    def set_chunk_size(self, size):
        note("renderer.set_chunk_size", size=size)


class TSR:
    def __init__(self):
        self.renderer = _Renderer()

    @classmethod
    def from_pretrained(cls, pretrained_model_name_or_path, config_name, weight_name):
        for name in (config_name, weight_name):
            path = os.path.join(pretrained_model_name_or_path, name)
            if not os.path.isfile(path):
                raise FileNotFoundError(path)
        note("TSR.from_pretrained", folder=pretrained_model_name_or_path)
        return cls()

    def to(self, device):
        note("TSR.to", device=device)
        return self

    def __call__(self, images, device):
        note("TSR.__call__", device=device, count=len(images), mode=images[0].mode, size=image_size(images[0]),
             corner=list(images[0].getpixel((0, 0))))
        heavy_step("TSR.__call__")
        return ["scene code"]

    def extract_mesh(self, scene_codes, has_vertex_color, resolution=256, threshold=25.0):
        note("TSR.extract_mesh", has_vertex_color=has_vertex_color, resolution=resolution)
        return [trimesh.tetrahedron()]
