"""Stand-in for Hunyuan3D 2.1's painter.

Follows hy3dpaint/textureGenPipeline.py (Hunyuan3DPaintConfig, Hunyuan3DPaintPipeline) with
hy3dpaint/utils/multiview_utils.py, image_super_utils.py and DifferentiableRenderer/MeshRender.py:
- the module imports MeshRender and imageSuperNet by these names at the top, as upstream's;
- the config's defaults are relative to the working folder ("cfgs/hunyuan-paint-pbr.yaml",
  "hunyuanpaintpbr", "ckpt/RealESRGAN_x4plus.pth"); upstream's demo.py and gradio_app.py set
  them to the files of the checkout's hy3dpaint folder;
- building the pipeline makes its MeshRender and loads the models: imageSuperNet(config) (the
  RealESRGAN checkpoint), then the multiview model: the config file, the custom pipeline
  folder, "hunyuan3d-paintpbr-v2-1" of multiview_pretrained_path through
  huggingface_hub.snapshot_download (a repository id, found offline only in the hub cache)
  and dino_ckpt_path by repository id from the hub cache;
- calling it with mesh_path, image_path and output_mesh_path upscales each view with the
  super model, fills the texture's holes with MeshRender.uv_inpaint(texture, mask), writes
  that OBJ and, beside it, the same name with ".glb"; it returns output_mesh_path.
"""

import os

import trimesh
from DifferentiableRenderer.MeshRender import MeshRender
from stub_behaviour import heavy_step, note
from stub_files import need
from stub_hub import snapshot
from utils.image_super_utils import imageSuperNet


class Hunyuan3DPaintConfig:
    def __init__(self, max_num_view, resolution):
        self.device = "cuda"
        self.multiview_cfg_path = "cfgs/hunyuan-paint-pbr.yaml"
        self.custom_pipeline = "hunyuanpaintpbr"
        self.multiview_pretrained_path = "tencent/Hunyuan3D-2.1"
        self.dino_ckpt_path = "facebook/dinov2-giant"
        self.realesrgan_ckpt_path = "ckpt/RealESRGAN_x4plus.pth"
        self.render_size = 1024 * 2
        self.texture_size = 1024 * 4
        self.max_selected_view_num = max_num_view
        self.resolution = resolution


def _multiview_model(config):
    with open(config.multiview_cfg_path, encoding="utf-8"):
        pass
    if not os.path.isdir(config.custom_pipeline):
        raise OSError("%s is neither a folder nor a community pipeline" % config.custom_pipeline)
    need(os.path.join(snapshot(config.multiview_pretrained_path), "hunyuan3d-paintpbr-v2-1"), "model_index.json")
    snapshot(config.dino_ckpt_path, "config.json")
    return lambda views: views


class Hunyuan3DPaintPipeline:
    def __init__(self, config=None):
        self.config = config
        self.render = MeshRender(default_resolution=config.render_size, texture_size=config.texture_size)
        self.models = {}
        self.load_models()
        note("Hunyuan3DPaintPipeline", views=config.max_selected_view_num, resolution=config.resolution,
             realesrgan=config.realesrgan_ckpt_path)

    def load_models(self):
        self.models["super_model"] = imageSuperNet(self.config)
        self.models["multiview_model"] = _multiview_model(self.config)

    def __call__(self, mesh_path=None, image_path=None, output_mesh_path=None, use_remesh=True, save_glb=True):
        need(os.path.dirname(mesh_path), os.path.basename(mesh_path))
        need(os.path.dirname(image_path), os.path.basename(image_path))
        if output_mesh_path is None:
            output_mesh_path = os.path.join(os.path.dirname(mesh_path), "textured_mesh.obj")
        note("Hunyuan3DPaintPipeline.__call__", views=self.config.max_selected_view_num,
             mesh=os.path.basename(mesh_path))
        heavy_step("Hunyuan3DPaintPipeline.__call__")
        views = self.models["multiview_model"](["view"] * self.config.max_selected_view_num)
        views = [self.models["super_model"](view) for view in views]
        self.render.uv_inpaint("texture", "mask")
        with open(output_mesh_path, "w") as out:
            out.write("o painted\n")
        if save_glb:
            trimesh.tetrahedron().export(output_mesh_path.replace(".obj", ".glb"))
        return output_mesh_path
