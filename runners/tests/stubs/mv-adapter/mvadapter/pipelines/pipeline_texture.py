"""Stand-in for MV-Adapter's texture baker.

Follows mvadapter/pipelines/pipeline_texture.py (ModProcessConfig, TexturePipeline):
- TexturePipeline(upscaler_ckpt_path, inpaint_ckpt_path, device) loads each checkpoint file
  that is not None (RealESRGAN_x2plus.pth and big-lama.pt, which upstream's README fetches
  from their release assets into the checkout's "checkpoints" folder); a missing file fails
  there, and one passed as None is not loaded at all;
- calling it reads the views image at rgb_path and writes "<save_dir>/<save_name>_shaded.glb",
  returned as shaded_model_save_path; a process config that upscales the views uses the
  upscaler and one that inpaints them ("view") the inpainter, failing as upstream's does
  (no such attribute) when that one was not loaded.
"""

import os
import shutil
from dataclasses import dataclass
from types import SimpleNamespace

from stub_behaviour import note
from stub_files import need


@dataclass
class ModProcessConfig:
    view_upscale: bool = False
    view_upscale_factor: int = 2
    inpaint_mode: str = "uv"


class TexturePipeline:
    def __init__(self, upscaler_ckpt_path, inpaint_ckpt_path, device):
        if upscaler_ckpt_path is not None:
            need(os.path.dirname(upscaler_ckpt_path), os.path.basename(upscaler_ckpt_path))
            self.upscaler = upscaler_ckpt_path
        if inpaint_ckpt_path is not None:
            need(os.path.dirname(inpaint_ckpt_path), os.path.basename(inpaint_ckpt_path))
            self.inpainter = inpaint_ckpt_path
        self.device = device

    def __call__(self, mesh_path, save_dir, save_name="default", move_to_center=False, front_x=True,
                 uv_unwarp=False, preprocess_mesh=False, uv_size=4096, rgb_path=None,
                 rgb_process_config=ModProcessConfig(), camera_azimuth_deg=(0, 90, 180, 270, 180, 180),
                 **kwargs):
        need(os.path.dirname(rgb_path), os.path.basename(rgb_path))
        helpers = []
        if rgb_process_config.view_upscale:
            helpers.append(self.upscaler)
        if rgb_process_config.inpaint_mode == "view":
            helpers.append(self.inpainter)
        note("TexturePipeline.__call__", uv_size=uv_size, azimuths=list(camera_azimuth_deg),
             view_upscale=rgb_process_config.view_upscale, inpaint_mode=rgb_process_config.inpaint_mode,
             helpers=[os.path.basename(path) for path in helpers])
        painted = os.path.join(save_dir, save_name + "_shaded.glb")
        shutil.copyfile(mesh_path, painted)
        return SimpleNamespace(shaded_model_save_path=painted, pbr_model_save_path=None)
