"""Pixal3D (TencentARC/Pixal3D, MIT, built on TRELLIS.2): estimates the camera of the photo,
back-projects its features into 3D and samples the shape.

Upstream API: the checkout's inference.run_inference(image_path, output_path, seed,
model_path, low_vram, resolution) writes a GLB. Its helper models (MoGe-2 for the camera,
DINOv3) load by hub name, from the "hfcache" folder inside the model folder; MoGe-2's loader
(moge.model.v2.MoGeModel.from_pretrained) reads that repository's "model.pt" and nothing else.

run_inference loads the pipeline with Pixal3DImageTo3DPipeline.from_pretrained(model_path),
whose default also loads the background remover pipeline.json names, a gated model. The photo
comes already cut out, and the pipeline uses a photo's own transparency when it has some, so
the script asks that loader, through its own rembg_model_name parameter, for no remover.
Upstream runs on CUDA only.
"""

import inspect
import os
import sys

from sculptory_runner import Engine, run_engine, images, weights

MODEL_REPO = "TencentARC/Pixal3D"
MOGE_REPO = "Ruicheng/moge-2-vitl"
# The detail option picks the upstream cascade: the lighter 1024 one or the full 1536 one.
CASCADE = {"512": 1024, "1024": 1536}


class Pixal3D(Engine):
    script = "pixal3d_generate.py"
    title = "Pixal3D"
    needs_cuda = True
    model_folder = "optional"
    checkout_variables = ("SCULPTORY_PIXAL3D_REPO", "SCULPTORY_PIXAL3D_PKG")
    pipeline_class = ("pixal3d.pipelines", "Pixal3DImageTo3DPipeline")

    def add_arguments(self, parser):
        parser.add_argument("--shape-res", choices=sorted(CASCADE), default="512")

    def check_weights(self, run):
        run.weights = weights.find_model_folder("pipeline.json", explicit=run.args.model_folder, hub_repo=MODEL_REPO)
        cache = os.path.join(run.args.model_folder, "hfcache") if run.args.model_folder else ""
        if cache and os.path.isdir(cache):
            os.environ["HF_HOME"] = cache
            os.environ["HUGGINGFACE_HUB_CACHE"] = os.environ["HF_HUB_CACHE"] = os.path.join(cache, "hub")
        weights.find_model_folder("model.pt", hub_repo=MOGE_REPO)

    def generate(self, run):
        run.stage("preparing_image", "Framing the subject", 5)
        photo = run.save_image(images.framed(run.image, 0.9), "photo.png")

        run.stage("generating_mesh", "Estimating the camera and sampling the shape", 10)
        from inference import run_inference
        if not load_without_background_remover():
            run.log("This Pixal3D loads its background remover, which needs its own weights in the hub cache.")
        model = run.temporary_path("pixal3d.glb")
        run_inference(image_path=photo, output_path=model, seed=run.args.seed, model_path=run.weights,
                      low_vram=run.device.saves_memory, resolution=CASCADE[run.args.shape_res])

        run.stage("exporting_glb", "Writing the model", 95)
        run.publish_model(model)


def load_without_background_remover():
    """Makes the pipeline loader skip the background remover; False when it cannot."""
    from pixal3d.pipelines import Pixal3DImageTo3DPipeline
    loader = Pixal3DImageTo3DPipeline.from_pretrained
    if "rembg_model_name" not in inspect.signature(loader).parameters:
        return False

    def from_pretrained(path, *arguments, **options):
        options.setdefault("rembg_model_name", None)
        return loader(path, *arguments, **options)

    Pixal3DImageTo3DPipeline.from_pretrained = staticmethod(from_pretrained)
    return True


if __name__ == "__main__":
    sys.exit(run_engine(Pixal3D()))
