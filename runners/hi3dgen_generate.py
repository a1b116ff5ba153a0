"""Hi3DGen (Stable-X/Stable3DGen, MIT): a surface-normal map of the photo first, then the
shape from those normals.

Upstream API: hi3dgen.pipelines.Hi3DGenPipeline.from_pretrained(folder), preprocess_image,
run(normals, seed, formats, preprocess_image, sparse_structure_sampler_params,
slat_sampler_params) whose outputs["mesh"][0].to_trimesh(transform_pose=True) is the mesh.
The normal map comes from StableNormal's hub entry "StableNormal_turbo" (its checkout holds
hubconf.py beside the "stablenormal" package), loaded locally with torch.hub; it loads the
YOSO normal pipeline from "<local_cache_dir>/yoso-normal-v1-8-1", so the model folder holds
that folder beside "trellis-normal-v0-1", as upstream's app.py caches both in its "weights".
Both get the photo as upstream's app.py gives it: preprocess_image at 1024 pixels first.
Upstream runs on CUDA only.
"""

import os
import sys

from sculptory_runner import Engine, run_engine, weights
from sculptory_runner.arguments import positive_int

PIPELINE = "trellis-normal-v0-1"
NORMALS = "yoso-normal-v1-8-1"


class Hi3DGen(Engine):
    script = "hi3dgen_generate.py"
    title = "Hi3DGen"
    needs_cuda = True
    model_folder = "optional"
    checkout_variables = ("SCULPTORY_HI3DGEN_REPO", "SCULPTORY_STABLE3DGEN")
    pipeline_class = ("hi3dgen.pipelines", "Hi3DGenPipeline")

    def add_arguments(self, parser):
        parser.add_argument("--steps", type=positive_int, default=25)
        parser.add_argument("--normal-resolution", type=positive_int, default=768)

    def check_weights(self, run):
        folder = weights.find_model_folder(PIPELINE + "/pipeline.json", explicit=run.args.model_folder,
                                           hub_repo="Stable-X/" + PIPELINE)
        run.weights = weights.require_files(folder, [NORMALS + "/model_index.json"])

    def generate(self, run):
        run.stage("loading_model", "Loading Hi3DGen", 5)
        from hi3dgen.pipelines import Hi3DGenPipeline
        import stablenormal
        torch = run.device.torch
        pipeline = Hi3DGenPipeline.from_pretrained(os.path.join(run.weights, PIPELINE))
        pipeline.cuda()
        normals = torch.hub.load(os.path.dirname(os.path.dirname(os.path.abspath(stablenormal.__file__))),
                                 "StableNormal_turbo", source="local", trust_repo=True,
                                 yoso_version=NORMALS, local_cache_dir=run.weights)

        run.stage("preparing_image", "Estimating surface normals", 15)
        photo = pipeline.preprocess_image(run.image, resolution=1024)
        normal_map = normals(photo, resolution=run.args.normal_resolution, match_input_resolution=True,
                             data_type="object")
        del normals

        run.stage("generating_mesh", "Building the shape from the normals", 40)
        with torch.no_grad():
            outputs = pipeline.run(normal_map, seed=run.args.seed, formats=["mesh"], preprocess_image=False,
                                   sparse_structure_sampler_params={"steps": run.args.steps, "cfg_strength": 3},
                                   slat_sampler_params={"steps": 6, "cfg_strength": 3})
        mesh = outputs["mesh"][0].to_trimesh(transform_pose=True)

        run.stage("exporting_glb", "Writing the model", 95)
        run.export_mesh(mesh)


if __name__ == "__main__":
    sys.exit(run_engine(Hi3DGen()))
