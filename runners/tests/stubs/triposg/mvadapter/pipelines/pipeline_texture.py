"""Stand-in for MV-Adapter's texture baker: writes the painted model as a GLB."""

import os
import shutil
from types import SimpleNamespace

from stub_behaviour import note
from stub_files import need


class ModProcessConfig:
    def __init__(self, **options):
        self.options = options


class TexturePipeline:
    def __init__(self, upscaler_ckpt_path, inpaint_ckpt_path, device):
        need(os.path.dirname(upscaler_ckpt_path), os.path.basename(upscaler_ckpt_path))
        need(os.path.dirname(inpaint_ckpt_path), os.path.basename(inpaint_ckpt_path))
        self.device = device

    def __call__(self, mesh_path, save_dir, save_name, uv_unwarp, uv_size, rgb_path, rgb_process_config,
                 camera_azimuth_deg, preprocess_mesh=False):
        need(os.path.dirname(rgb_path), os.path.basename(rgb_path))
        note("TexturePipeline.__call__", uv_size=uv_size, azimuths=camera_azimuth_deg)
        painted = os.path.join(save_dir, save_name + "_shaded.glb")
        shutil.copyfile(mesh_path, painted)
        return SimpleNamespace(shaded_model_save_path=painted)
