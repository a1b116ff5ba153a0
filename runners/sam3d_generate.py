"""SAM 3D Objects (facebookresearch/sam-3d-objects, SAM License): one masked photo to a
full 3D object, reusing the cutout's mask.

Upstream API: the checkout's notebook/inference.py: Inference(config_file, compile) called
with an RGB image array, a boolean mask and a seed, returning a dictionary whose "glb" is a
trimesh mesh. The weights' "pipeline.yaml" lies in the model folder's "checkpoints".
Upstream runs on CUDA only.
"""

import os
import sys

import numpy

from sculptory_runner import Engine, run_engine, weights
from sculptory_runner.failures import MissingWeights

CONFIGS = ("checkpoints/pipeline.yaml", "checkpoints/hf/pipeline.yaml")


class SAM3DObjects(Engine):
    script = "sam3d_generate.py"
    title = "SAM 3D Objects"
    needs_cuda = True
    model_folder = "always"

    def check_weights(self, run):
        folder = run.args.model_folder
        for config in CONFIGS:
            if folder and os.path.isfile(os.path.join(folder, config)):
                run.weights = os.path.join(folder, config)
                return
        raise MissingWeights("no %s in %s" % (" or ".join(CONFIGS), folder or "an empty model folder"))

    def generate(self, run):
        run.stage("preparing_image", "Reading the subject's mask", 5)
        pixels = numpy.asarray(run.image)
        rgb, mask = pixels[..., :3].copy(), pixels[..., 3] > 0

        run.stage("loading_model", "Loading SAM 3D Objects", 10)
        from inference import Inference
        model = Inference(run.weights, compile=False)

        run.stage("generating_mesh", "Reconstructing the object", 25)
        output = model(rgb, mask, seed=run.args.seed)
        mesh = output.get("glb") if isinstance(output, dict) else None
        if mesh is None:
            raise RuntimeError("SAM 3D Objects returned no mesh (keys: %s)" % sorted(output or {}))

        run.stage("exporting_glb", "Writing the model", 95)
        run.export_mesh(mesh)


if __name__ == "__main__":
    sys.exit(run_engine(SAM3DObjects()))
