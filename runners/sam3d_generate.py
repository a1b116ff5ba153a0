"""SAM 3D Objects (facebookresearch/sam-3d-objects, SAM License): one masked photo to a
full 3D object, reusing the cutout's mask.

Upstream API: the checkout's notebook/inference.py: Inference(config_file, compile) called
with an RGB image array, a boolean mask and a seed, returning a dictionary whose "glb" is a
trimesh mesh. That module is not part of the installed "sam3d_objects" package: upstream's
demo.py puts the checkout's "notebook" folder on the module path, and so does this script,
taking the checkout to be the folder that holds "sam3d_objects", or else the upstream source
the pack carries ("engine/source" in the pack, whose Python is the pack's own).
The weights' "pipeline.yaml" lies in the model folder's "checkpoints".
Upstream runs on CUDA only.
"""

import importlib.util
import os
import sys

import numpy

from sculptory_runner import Engine, run_engine
from sculptory_runner.failures import MissingWeights

CONFIGS = ("checkpoints/pipeline.yaml", "checkpoints/hf/pipeline.yaml")


class SAM3DObjects(Engine):
    script = "sam3d_generate.py"
    title = "SAM 3D Objects"
    needs_cuda = True
    model_folder = "always"
    pipeline_class = ("inference", "Inference")

    def prepare_imports(self, environ):
        super().prepare_imports(environ)
        notebook = notebook_folder()
        if notebook and notebook not in sys.path:
            sys.path.append(notebook)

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


def notebook_folder():
    """The upstream checkout's "notebook" folder, or None when there is none."""
    try:
        package = importlib.util.find_spec("sam3d_objects")
    except (ImportError, ValueError):
        package = None
    locations = list(package.submodule_search_locations or []) if package else []
    checkouts = [os.path.dirname(os.path.abspath(location)) for location in locations]
    checkouts.append(os.path.join(sys.prefix, "engine", "source"))
    for checkout in checkouts:
        folder = os.path.join(checkout, "notebook")
        if os.path.isfile(os.path.join(folder, "inference.py")):
            return folder
    return None


if __name__ == "__main__":
    sys.exit(run_engine(SAM3DObjects()))
