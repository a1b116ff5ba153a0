"""Pixal3D (TencentARC/Pixal3D, MIT, built on TRELLIS.2): estimates the camera of the photo,
back-projects its features into 3D and samples the shape.

Upstream API: the checkout's inference.run_inference(image_path, output_path, seed,
model_path, low_vram, resolution) writes a GLB. Its helper models (MoGe-2 for the camera,
DINOv3) load by hub name, from the "hfcache" folder inside the model folder.
Upstream runs on CUDA only.
"""

import os
import sys

from sculptory_runner import Engine, run_engine, images, weights

MODEL_REPO = "TencentARC/Pixal3D"
# The detail option picks the upstream cascade: the lighter 1024 one or the full 1536 one.
CASCADE = {"512": 1024, "1024": 1536}


class Pixal3D(Engine):
    script = "pixal3d_generate.py"
    title = "Pixal3D"
    needs_cuda = True
    model_folder = "optional"
    checkout_variables = ("SCULPTORY_PIXAL3D_REPO", "SCULPTORY_PIXAL3D_PKG")

    def add_arguments(self, parser):
        parser.add_argument("--shape-res", choices=sorted(CASCADE), default="512")

    def check_weights(self, run):
        run.weights = weights.find_model_folder("pipeline.json", explicit=run.args.model_folder, hub_repo=MODEL_REPO)
        cache = os.path.join(run.args.model_folder, "hfcache") if run.args.model_folder else ""
        if cache and os.path.isdir(cache):
            os.environ["HF_HOME"] = cache
            os.environ["HUGGINGFACE_HUB_CACHE"] = os.environ["HF_HUB_CACHE"] = os.path.join(cache, "hub")
        weights.find_model_folder("config.json", hub_repo="Ruicheng/moge-2-vitl")

    def generate(self, run):
        run.stage("preparing_image", "Framing the subject", 5)
        photo = run.save_image(images.framed(run.image, 0.9), "photo.png")

        run.stage("generating_mesh", "Estimating the camera and sampling the shape", 10)
        from inference import run_inference
        model = run.temporary_path("pixal3d.glb")
        run_inference(image_path=photo, output_path=model, seed=run.args.seed, model_path=run.weights,
                      low_vram=run.device.saves_memory, resolution=CASCADE[run.args.shape_res])

        run.stage("exporting_glb", "Writing the model", 95)
        run.publish_model(model)


if __name__ == "__main__":
    sys.exit(run_engine(Pixal3D()))
