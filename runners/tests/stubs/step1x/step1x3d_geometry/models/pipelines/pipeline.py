"""Stand-in for Step1X-3D's geometry pipeline.

Follows step1x3d_geometry/models/pipelines/pipeline.py (Step1X3DGeometryPipeline):
- from_pretrained(model_path, subfolder) uses <model_path>/<subfolder> when it exists
  (pipeline_utils.smart_load_model) and otherwise asks the hub, which fails offline;
- __call__ first runs check_inputs: a string must name an existing file (or a URL), while a
  PIL image or a tensor raises ValueError;
- the result has .mesh, a list of trimesh meshes.
"""

import os
from types import SimpleNamespace

import trimesh
from PIL import Image
from stub_behaviour import heavy_step, note
from stub_files import need


class Step1X3DGeometryPipeline:
    @classmethod
    def from_pretrained(cls, model_path, subfolder=".", **kwargs):
        local = os.path.join(model_path, subfolder)
        if not os.path.exists(local):
            raise OSError("We couldn't connect to the hub to download %s/%s (offline mode is enabled)"
                          % (model_path, subfolder))
        need(local, "model_index.json")
        note("Step1X.from_pretrained", subfolder=subfolder, dtype=kwargs.get("torch_dtype"))
        return cls()

    def to(self, device):
        note("Step1X.to", device=device)
        return self

    def check_inputs(self, image):
        if isinstance(image, str):
            assert os.path.isfile(image) or image.startswith("http"), "Input image must be a valid URL or a file path."
        elif isinstance(image, Image.Image) or type(image).__name__ == "Tensor":
            raise ValueError("Input image must be a `torch.Tensor` or `PIL.Image.Image`.")

    def __call__(self, image, label=None, caption=None, num_inference_steps=30, timesteps=None,
                 num_meshes_per_prompt=1, guidance_scale=7.5, generator=None, latents=None,
                 force_remove_background=False, background_color=(255, 255, 255), foreground_ratio=0.95,
                 surface_extractor_type=None, bounds=1.05, mc_level=0.0, octree_resolution=384,
                 output_type="trimesh", do_remove_floater=True, do_remove_degenerate_face=False,
                 do_reduce_face=True, do_shade_smooth=True, max_facenum=200000, return_dict=True,
                 use_zero_init=True, zero_steps=0):
        self.check_inputs(image)
        with Image.open(image) as opened:
            mode, size = opened.mode, list(opened.size)
        note("Step1X.__call__", octree=octree_resolution, seed=generator.seed, steps=num_inference_steps,
             mode=mode, size=size)
        heavy_step("Step1X.__call__")
        return SimpleNamespace(image=None, mesh=[trimesh.tetrahedron()])
