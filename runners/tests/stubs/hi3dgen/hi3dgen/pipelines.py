"""Stand-in for Stable3DGen's Hi3DGen pipeline.

Follows hi3dgen/pipelines/hi3dgen.py (Hi3DGenPipeline): from_pretrained(path) of a folder with
pipeline.json; run(image, num_samples, seed, sparse_structure_sampler_params,
slat_sampler_params, formats, preprocess_image) returns {"mesh": [...]}, each with
to_trimesh(transform_pose).
"""

import trimesh
from stub_behaviour import heavy_step, note
from stub_files import need


class _GeneratedMesh:
    def to_trimesh(self, transform_pose=False):
        note("to_trimesh", transform_pose=transform_pose)
        return trimesh.tetrahedron()


class Hi3DGenPipeline:
    @classmethod
    def from_pretrained(cls, path):
        need(path, "pipeline.json")
        note("Hi3DGen.from_pretrained", path=path)
        return cls()

    def cuda(self):
        note("Hi3DGen.cuda")
        return self

    def preprocess_image(self, image, resolution=1024):
        return image

    def run(self, image, seed, formats, preprocess_image, sparse_structure_sampler_params, slat_sampler_params):
        note("Hi3DGen.run", seed=seed, formats=formats, steps=sparse_structure_sampler_params["steps"])
        heavy_step("Hi3DGen.run")
        return {"mesh": [_GeneratedMesh()]}
