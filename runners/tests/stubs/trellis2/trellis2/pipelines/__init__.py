"""Stand-in for TRELLIS.2's image-to-3D pipeline and the voxel mesh it returns.

Follows trellis2/pipelines/trellis2_image_to_3d.py (Trellis2ImageTo3DPipeline): from_pretrained
(path) of a folder with pipeline.json, .cuda(), run(image, seed, pipeline_type) returning
meshes with vertices, faces (tensors, +Z up), attrs, coords, layout and voxel_size.
"""

import numpy

from stub_behaviour import heavy_step, image_size, note
from stub_files import need


class _Tensor:
    def __init__(self, array):
        self.array = numpy.asarray(array)

    def cpu(self):
        return self

    def numpy(self):
        return self.array


class _VoxelMesh:
    vertices = _Tensor([[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]])
    faces = _Tensor([[0, 2, 1], [0, 1, 3], [0, 3, 2], [1, 2, 3]])
    attrs, coords, layout, voxel_size = "attrs", "coords", {"base_color": [0, 3]}, 1 / 512

    def simplify(self, limit):
        note("mesh.simplify", limit=limit)


class Trellis2ImageTo3DPipeline:
    @classmethod
    def from_pretrained(cls, path):
        need(path, "pipeline.json")
        note("Trellis2.from_pretrained", path=path)
        return cls()

    def cuda(self):
        note("Trellis2.cuda")
        return self

    def run(self, image, seed=42, pipeline_type="1024_cascade", **kwargs):
        note("Trellis2.run", seed=seed, pipeline_type=pipeline_type, size=image_size(image))
        heavy_step("Trellis2.run")
        return [_VoxelMesh()]
