"""What MV-Adapter's image-and-geometry scripts share in the stand-in: six plain views."""

from PIL import Image

from stub_behaviour import note
from stub_files import need


def stand_in(tier):
    def prepare_pipeline(base_model, vae_model, unet_model, lora_model, adapter_path, scheduler, num_views,
                         device, dtype):
        need(base_model, "model_index.json")
        note("prepare_pipeline", tier=tier, base=base_model, vae=vae_model, views=num_views, device=device)
        return object()

    def run_pipeline(pipe, mesh_path, num_views, text, image, height, width, num_inference_steps,
                     guidance_scale, seed, reference_conditioning_scale, negative_prompt, device,
                     remove_bg_fn=None, **kwargs):
        note("run_pipeline", size=height, seed=seed)
        views = [Image.new("RGB", (width, height), (40 * i, 80, 120)) for i in range(num_views)]
        return views, None, None, None

    return prepare_pipeline, run_pipeline
