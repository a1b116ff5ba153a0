"""Stand-in for Stable Point-Aware 3D's spar3d.system.

Follows spar3d/system.py (SPAR3D) at the pinned commit: from_pretrained(folder, config_name,
weight_name, low_vram_mode) reads both files; the material estimator
(spar3d/models/image_estimator/clip_based_estimator.py) loads CLIP from ALPHA_CLIP_PATH;
run_image(image, bake_resolution, pointcloud, remesh, vertex_count, estimate_illumination,
return_points) returns (trimesh mesh, globals with "point_clouds").
"""

import os

import trimesh
from stub_behaviour import heavy_step, note
from stub_files import need


class _PointCloud:
    def export(self, path):
        with open(path, "w") as out:
            out.write("ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                      "property float z\nend_header\n0 0 0\n")


class SPAR3D:
    @classmethod
    def from_pretrained(cls, pretrained_model_name_or_path, config_name, weight_name, low_vram_mode=False):
        need(pretrained_model_name_or_path, config_name, weight_name)
        need(os.environ["ALPHA_CLIP_PATH"], "ViT-L-14-336px.pt")
        note("SPAR3D.from_pretrained", folder=pretrained_model_name_or_path, low_vram_mode=low_vram_mode,
             use_cpu=os.environ.get("SPAR3D_USE_CPU"))
        return cls()

    def to(self, device):
        note("SPAR3D.to", device=device)
        return self

    def eval(self):
        return self

    def run_image(self, image, bake_resolution, pointcloud=None, remesh="none", vertex_count=-1,
                  estimate_illumination=False, return_points=False):
        note("SPAR3D.run_image", bake_resolution=bake_resolution, return_points=return_points)
        heavy_step("SPAR3D.run_image")
        return trimesh.tetrahedron(), {"point_clouds": [_PointCloud()]}
