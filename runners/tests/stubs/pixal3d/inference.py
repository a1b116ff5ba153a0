"""Stand-in for Pixal3D's inference.py.

Follows inference.py (run_inference, init_pipeline, load_moge_model): the pipeline loads
with Pixal3DImageTo3DPipeline.from_pretrained(model_path) and nothing else, the photo is
read from image_path, MoGe-2 loads as MoGeModel.from_pretrained("Ruicheng/moge-2-vitl"),
and the textured model is written as a GLB to output_path.
"""

import os

import trimesh
from moge.model.v2 import MoGeModel
from pixal3d.pipelines import Pixal3DImageTo3DPipeline
from stub_behaviour import heavy_step, note
from stub_files import need

MOGE_MODEL_NAME = "Ruicheng/moge-2-vitl"


def run_inference(image_path, output_path, seed=42, model_path="TencentARC/Pixal3D", low_vram=False, resolution=-1,
                  **kwargs):
    Pixal3DImageTo3DPipeline.from_pretrained(model_path)
    need(os.path.dirname(image_path), os.path.basename(image_path))
    MoGeModel.from_pretrained(MOGE_MODEL_NAME)
    note("run_inference", seed=seed, low_vram=low_vram, resolution=resolution,
         hf_home=os.environ.get("HF_HOME"))
    heavy_step("run_inference")
    trimesh.tetrahedron().export(output_path)
