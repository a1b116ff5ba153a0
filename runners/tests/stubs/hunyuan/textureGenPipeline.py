"""Stand-in for Hunyuan3D 2.1's painter: writes the OBJ it is asked for and a GLB beside it."""

import os

import trimesh
from stub_behaviour import note


class Hunyuan3DPaintConfig:
    def __init__(self, max_num_view, resolution):
        self.max_num_view, self.resolution = max_num_view, resolution


class Hunyuan3DPaintPipeline:
    def __init__(self, config):
        self.config = config

    def __call__(self, mesh_path, image_path=None, output_mesh_path=None, **kwargs):
        note("Hunyuan3DPaintPipeline.__call__", views=self.config.max_num_view, mesh=os.path.basename(mesh_path))
        with open(output_mesh_path, "w") as out:
            out.write("o painted\n")
        trimesh.tetrahedron().export(os.path.splitext(output_mesh_path)[0] + ".glb")
        return output_mesh_path
