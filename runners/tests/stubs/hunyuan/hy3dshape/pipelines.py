"""Stand-in for Hunyuan3D 2.1's shape pipeline."""

import os

import trimesh
from stub_behaviour import heavy_step, note


class Hunyuan3DDiTFlowMatchingPipeline:
    @classmethod
    def from_pretrained(cls, model_path, **kwargs):
        cache = os.path.join(os.environ["HUGGINGFACE_HUB_CACHE"], "models--" + model_path.replace("/", "--"))
        if not os.path.isdir(cache) or os.environ.get("HF_HUB_OFFLINE") != "1":
            raise OSError("We couldn't connect to the hub and %s is not cached locally" % model_path)
        note("Hunyuan3D.from_pretrained", model=model_path)
        return cls()

    def __call__(self, image, generator=None, **kwargs):
        note("Hunyuan3D.__call__", seed=generator.seed)
        heavy_step("Hunyuan3D.__call__")
        return [trimesh.tetrahedron()]
