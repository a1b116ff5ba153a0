"""Step1X-3D (stepfun-ai/Step1X-3D, Apache 2.0): one photo to watertight, sharp geometry.

Upstream API: step1x3d_geometry.models.pipelines.pipeline.Step1X3DGeometryPipeline
.from_pretrained(folder, subfolder), .to(device), called with the path of the image file,
guidance_scale, num_inference_steps, octree_resolution and generator; `.mesh[0]` is a trimesh
mesh. The pipeline's input check refuses an image object (it raises ValueError for a PIL
image or a tensor) and takes only a file path or a URL, so the framed photo goes as a file.
Upstream runs on CUDA only.
"""

import sys

from sculptory_runner import Engine, run_engine, images, weights
from sculptory_runner.arguments import positive_int

BASE_MODEL = "Step1X-3D-Geometry-1300m"
LABEL_MODEL = "Step1X-3D-Geometry-Label-1300m"


class Step1X3D(Engine):
    script = "step1x_generate.py"
    title = "Step1X-3D"
    needs_cuda = True
    model_folder = "optional"
    checkout_variables = ("SCULPTORY_STEP1X_REPO",)
    pipeline_class = ("step1x3d_geometry.models.pipelines.pipeline", "Step1X3DGeometryPipeline")

    def add_arguments(self, parser):
        parser.add_argument("--base", action="store_true")
        parser.add_argument("--octree", type=positive_int, default=384)
        parser.add_argument("--fp32-decode", action="store_true")

    def model_name(self, run):
        return BASE_MODEL if run.args.base else LABEL_MODEL

    def check_weights(self, run):
        run.weights = weights.find_model_folder(self.model_name(run) + "/model_index.json",
                                                explicit=run.args.model_folder, hub_repo="stepfun-ai/Step1X-3D")

    def generate(self, run):
        run.stage("preparing_image", "Framing the subject", 5)
        photo = run.save_image(images.framed(run.image, 0.9), "photo.png")

        run.stage("loading_model", "Loading Step1X-3D", 10)
        from step1x3d_geometry.models.pipelines.pipeline import Step1X3DGeometryPipeline
        torch = run.device.torch
        # Half precision is faster; full precision keeps the surface decoding exact.
        dtype = torch.float32 if run.args.fp32_decode else run.device.half_or_full()
        pipeline = Step1X3DGeometryPipeline.from_pretrained(run.weights, subfolder=self.model_name(run),
                                                            torch_dtype=dtype).to(run.device.name)

        run.stage("generating_mesh", "Sampling the shape", 20)
        with torch.no_grad():
            result = pipeline(photo, guidance_scale=7.5, num_inference_steps=50,
                              octree_resolution=run.args.octree, generator=run.device.generator(run.args.seed))

        run.stage("exporting_glb", "Writing the model", 95)
        run.export_mesh(result.mesh[0])


if __name__ == "__main__":
    sys.exit(run_engine(Step1X3D()))
