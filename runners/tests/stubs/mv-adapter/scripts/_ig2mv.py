"""What MV-Adapter's image-and-geometry scripts share in the stand-in.

Follows scripts/inference_ig2mv_sdxl.py and scripts/inference_ig2mv_sd.py: prepare_pipeline
(base_model, vae_model, unet_model, lora_model, adapter_path, scheduler, num_views, device,
dtype) loads the base model and the adapter file of its tier; run_pipeline(pipe, mesh_path,
num_views, text, image, height, width, num_inference_steps, guidance_scale, seed, ...) returns
(views, position images, normal images, reference image), the views as PIL images.
"""

import os

from PIL import Image

from stub_behaviour import heavy_step, note
from stub_files import need

ADAPTER_FILES = {"sdxl": "mvadapter_ig2mv_sdxl.safetensors", "sd": "mvadapter_ig2mv_sd21.safetensors"}


def stand_in(tier):
    def prepare_pipeline(base_model, vae_model, unet_model, lora_model, adapter_path, scheduler, num_views,
                         device, dtype):
        need(base_model, "model_index.json")
        need(adapter_path, ADAPTER_FILES[tier])
        note("prepare_pipeline", tier=tier, base=base_model, vae=vae_model, views=num_views, device=device)
        return object()

    def run_pipeline(pipe, mesh_path, num_views, text, image, height, width, num_inference_steps,
                     guidance_scale, seed, remove_bg_fn=None, reference_conditioning_scale=1.0,
                     negative_prompt="watermark, ugly, deformed, noisy, blurry, low contrast", lora_scale=1.0,
                     device="cuda"):
        need(os.path.dirname(mesh_path), os.path.basename(mesh_path))
        note("run_pipeline", size=height, seed=seed)
        heavy_step("run_pipeline")
        views = [Image.new("RGB", (width, height), (40 * i, 80, 120)) for i in range(num_views)]
        return views, None, None, None

    return prepare_pipeline, run_pipeline
