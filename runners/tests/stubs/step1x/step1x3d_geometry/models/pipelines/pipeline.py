"""Stand-in for Step1X-3D's geometry pipeline."""

import os
from types import SimpleNamespace

import trimesh
from stub_behaviour import heavy_step, note
from stub_files import need


class Step1X3DGeometryPipeline:
    @classmethod
    def from_pretrained(cls, path, subfolder, torch_dtype=None):
        need(os.path.join(path, subfolder), "model_index.json")
        note("Step1X.from_pretrained", subfolder=subfolder, dtype=torch_dtype)
        return cls()

    def to(self, device):
        note("Step1X.to", device=device)
        return self

    def __call__(self, image, guidance_scale=7.5, num_inference_steps=50, octree_resolution=384, generator=None,
                 **kwargs):
        note("Step1X.__call__", octree=octree_resolution, seed=generator.seed)
        heavy_step("Step1X.__call__")
        return SimpleNamespace(mesh=[trimesh.tetrahedron()])
