"""Stand-in for Hunyuan3D 2.1's shape pipeline.

Follows hy3dshape/hy3dshape/pipelines.py (Hunyuan3DDiTPipeline.from_pretrained and
from_single_file) and hy3dshape/hy3dshape/utils/utils.py (smart_load_model):
- the weights folder is os.path.join(HY3DGEN_MODELS or "~/.cache/hy3dgen", model_path,
  subfolder), so an absolute model_path is used as it is and a repository id is looked up in
  upstream's own cache; a missing folder goes to the hub, which fails offline;
- that folder must hold config.yaml and model.fp16.ckpt (defaults: variant "fp16", no
  safetensors), else FileNotFoundError;
- the pipeline is called with image= (a PIL image or an existing file's path) and generator=,
  and returns a list whose first item is a trimesh mesh.
"""

import os

import trimesh
from PIL import Image
from stub_behaviour import heavy_step, note
from stub_files import need


class Hunyuan3DDiTFlowMatchingPipeline:
    @classmethod
    def from_pretrained(cls, model_path, device="cuda", dtype=None, use_safetensors=False, variant="fp16",
                        subfolder="hunyuan3d-dit-v2-1", **kwargs):
        base = os.environ.get("HY3DGEN_MODELS", "~/.cache/hy3dgen")
        folder = os.path.expanduser(os.path.join(base, model_path, subfolder))
        if not os.path.exists(folder):
            raise OSError("We couldn't connect to 'https://huggingface.co' to load %s (offline mode is enabled)"
                          % model_path)
        extension = "safetensors" if use_safetensors else "ckpt"
        need(folder, "config.yaml", "model%s.%s" % ("." + variant if variant else "", extension))
        note("Hunyuan3D.from_pretrained", folder=folder)
        return cls()

    def __call__(self, image=None, num_inference_steps=50, guidance_scale=5.0, generator=None,
                 octree_resolution=384, **kwargs):
        if isinstance(image, str):
            if not os.path.exists(image):
                raise FileNotFoundError("Couldn't find image at path %s" % image)
        elif not isinstance(image, Image.Image):
            raise TypeError("the stub takes a PIL image or a path, not %r" % type(image))
        note("Hunyuan3D.__call__", seed=generator.seed if generator else None)
        heavy_step("Hunyuan3D.__call__")
        return [trimesh.tetrahedron()]
