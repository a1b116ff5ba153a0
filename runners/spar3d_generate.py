"""Stable Point-Aware 3D (Stability-AI/stable-point-aware-3d, Stability AI Community
License): one photo to a textured mesh through an editable point cloud.

Upstream API: spar3d.system.SPAR3D.from_pretrained(folder, config_name, weight_name,
low_vram_mode) and run_image(images, bake_resolution, remesh, vertex_count, return_points)
returning (trimesh mesh, globals with "point_clouds"). Its material estimator loads the
CLIP weights from ALPHA_CLIP_PATH. SPAR3D_USE_CPU=1 keeps it on the processor.
"""

import os
import sys

from sculptory_runner import Engine, run_engine, images, weights
from sculptory_runner.arguments import positive_int

WEIGHT_FILES = ("config.yaml", "model.safetensors")
CLIP_FILE = "ViT-L-14-336px.pt"


class StablePointAware3D(Engine):
    script = "spar3d_generate.py"
    title = "Stable Point-Aware 3D"
    model_folder = "always"
    checkout_variables = ("SCULPTORY_SPAR3D_REPO",)
    pipeline_class = ("spar3d.system", "SPAR3D")

    def add_arguments(self, parser):
        parser.add_argument("--clip-folder", required=True)
        parser.add_argument("--texture-resolution", type=positive_int, default=1024)

    def check_weights(self, run):
        folder = weights.find_model_folder(WEIGHT_FILES[1], explicit=run.args.model_folder,
                                           hub_repo="stabilityai/stable-point-aware-3d")
        run.weights = weights.require_files(folder, WEIGHT_FILES)
        weights.require_files(run.args.clip_folder, [CLIP_FILE])

    def generate(self, run):
        run.stage("preparing_image", "Framing the subject", 5)
        # Upstream crops the subject with a margin of 1.3 times its size.
        photo = images.framed(run.image, 1 / 1.3)

        run.stage("loading_model", "Loading Stable Point-Aware 3D", 10)
        os.environ["ALPHA_CLIP_PATH"] = run.args.clip_folder
        if not run.device.is_cuda:
            os.environ["SPAR3D_USE_CPU"] = "1"
        from spar3d.system import SPAR3D
        torch = run.device.torch
        model = SPAR3D.from_pretrained(run.weights, config_name=WEIGHT_FILES[0], weight_name=WEIGHT_FILES[1],
                                       low_vram_mode=run.device.saves_memory)
        model.to(run.device.name)
        model.eval()

        run.stage("generating_structure", "Sampling the point cloud and the mesh", 30)
        with torch.no_grad(), run.device.autocast(torch.bfloat16):
            mesh, extras = model.run_image([photo], bake_resolution=run.args.texture_resolution,
                                           remesh="none", vertex_count=-1, return_points=True)
        if isinstance(mesh, list):
            mesh = mesh[0]

        run.stage("exporting_glb", "Writing the model", 95)
        clouds = extras.get("point_clouds") if isinstance(extras, dict) else None
        if clouds:
            points = os.path.join(run.job_folder, "points.ply")
            clouds[0].export(points)
            run.log("Point cloud: points.ply")
        run.export_mesh(mesh, include_normals=True)


if __name__ == "__main__":
    sys.exit(run_engine(StablePointAware3D()))
