"""Stand-in for Stable Fast 3D's sf3d.system.

Follows sf3d/system.py (SF3D) at the commit the pack pins: from_pretrained(folder,
config_name, weight_name) reads both files of a local folder; run_image(image,
bake_resolution, remesh, estimate_illumination) returns (trimesh mesh, globals). The
device it picks follows sf3d/utils.py (get_device): "cpu" when SF3D_USE_CPU is "1". Upstream's
run.py and gradio_app.py call run_image inside torch.autocast at bfloat16 on CUDA (and
without autocast on the processor); the precision it runs in is noted.
"""

import os

import torch
import trimesh
from stub_behaviour import heavy_step, image_size, note
from stub_files import need


class SF3D:
    @classmethod
    def from_pretrained(cls, pretrained_model_name_or_path, config_name, weight_name):
        need(pretrained_model_name_or_path, config_name, weight_name)
        note("SF3D.from_pretrained", folder=pretrained_model_name_or_path,
             use_cpu=os.environ.get("SF3D_USE_CPU"))
        return cls()

    def to(self, device):
        note("SF3D.to", device=device)
        return self

    def eval(self):
        return self

    def run_image(self, image, bake_resolution, remesh="none", estimate_illumination=False):
        first = image[0] if isinstance(image, list) else image
        note("SF3D.run_image", bake_resolution=bake_resolution, remesh=remesh, mode=first.mode,
             size=image_size(first), autocast=torch.autocast_dtype())
        heavy_step("SF3D.run_image")
        return trimesh.tetrahedron(), {}
