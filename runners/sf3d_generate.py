"""Stable Fast 3D (Stability-AI/stable-fast-3d, Stability AI Community License): one photo
to a UV-unwrapped, textured mesh.

Upstream API: sf3d.system.SF3D.from_pretrained(folder, config_name, weight_name) and
run_image(images, bake_resolution, remesh) returning (trimesh mesh, globals). The weights
are the hub's "stabilityai/stable-fast-3d" in the app's hub cache. At the commit the pack
carries, upstream runs on CUDA or the processor: sf3d.utils.get_device answers "cpu" when
SF3D_USE_CPU=1, which keeps it off any GPU. On CUDA its run.py calls run_image under
autocast at bfloat16, and so does this script; on the processor without autocast.
"""

import os
import sys

from sculptory_runner import Engine, run_engine, images, weights
from sculptory_runner.arguments import positive_int

WEIGHT_FILES = ("config.yaml", "model.safetensors")


class StableFast3D(Engine):
    script = "sf3d_generate.py"
    title = "Stable Fast 3D"
    pipeline_class = ("sf3d.system", "SF3D")
    checkout_variables = ("SCULPTORY_SF3D_REPO",)

    def add_arguments(self, parser):
        parser.add_argument("--texture-resolution", type=positive_int, default=1024)

    def check_weights(self, run):
        folder = weights.find_model_folder(WEIGHT_FILES[1], hub_repo="stabilityai/stable-fast-3d")
        run.weights = weights.require_files(folder, WEIGHT_FILES)

    def generate(self, run):
        run.stage("preparing_image", "Framing the subject", 5)
        photo = images.framed(run.image, 0.85)

        run.stage("loading_model", "Loading Stable Fast 3D", 10)
        if not run.device.is_cuda:
            os.environ["SF3D_USE_CPU"] = "1"
        from sf3d.system import SF3D
        torch = run.device.torch
        model = SF3D.from_pretrained(run.weights, config_name=WEIGHT_FILES[0], weight_name=WEIGHT_FILES[1])
        model.to(run.device.name)
        model.eval()

        run.stage("generating_mesh", "Building the textured mesh", 40)
        with torch.no_grad(), run.device.autocast(torch.bfloat16):
            mesh, _ = model.run_image([photo], bake_resolution=run.args.texture_resolution, remesh="none")
        if isinstance(mesh, list):
            mesh = mesh[0]

        run.stage("exporting_glb", "Writing the model", 95)
        run.export_mesh(mesh, include_normals=True)


if __name__ == "__main__":
    sys.exit(run_engine(StableFast3D()))
