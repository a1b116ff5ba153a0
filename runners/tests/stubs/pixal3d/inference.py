"""Stand-in for Pixal3D's inference.py."""

import os

import trimesh
from stub_behaviour import heavy_step, note
from stub_files import need


def run_inference(image_path, output_path, seed=42, model_path="TencentARC/Pixal3D", low_vram=False, resolution=-1,
                  **kwargs):
    need(model_path, "pipeline.json")
    need(os.path.dirname(image_path), os.path.basename(image_path))
    note("run_inference", seed=seed, low_vram=low_vram, resolution=resolution,
         hf_home=os.environ.get("HF_HOME"))
    heavy_step("run_inference")
    trimesh.tetrahedron().export(output_path)
