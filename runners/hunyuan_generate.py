"""Hunyuan3D 2.1 (Tencent-Hunyuan/Hunyuan3D-2.1, Tencent Hunyuan Community License): one
photo to detailed geometry, painted on computers with the memory for it.

Upstream API: hy3dshape.pipelines.Hunyuan3DDiTFlowMatchingPipeline.from_pretrained(repo)
called with image and generator, returning trimesh meshes; the painter is
textureGenPipeline.Hunyuan3DPaintPipeline(Hunyuan3DPaintConfig(max_num_view, resolution))
called with mesh_path, image_path and output_mesh_path. The checkout keeps both under its
"hy3dshape" and "hy3dpaint" folders. Upstream runs on CUDA only.
"""

import os
import sys

from sculptory_runner import Engine, run_engine, images, weights

MODEL_REPO = "tencent/Hunyuan3D-2.1"


class Hunyuan3D(Engine):
    script = "hunyuan_generate.py"
    title = "Hunyuan3D"
    needs_cuda = True
    takes_views = True

    def add_arguments(self, parser):
        parser.add_argument("--texture", choices=("0", "1"), required=True)

    def check_weights(self, run):
        run.weights = weights.find_model_folder("hunyuan3d-dit-v2-1", hub_repo=MODEL_REPO)

    def generate(self, run):
        checkout = os.environ.get("SCULPTORY_HUNYUAN_REPO", "")
        for folder in ("hy3dpaint", "hy3dshape", ""):
            if checkout:
                sys.path.insert(0, os.path.join(checkout, folder))
        if run.views:
            run.log("Hunyuan3D 2.1 reads one photo; the %d extra view(s) are not used." % len(run.views))

        run.stage("preparing_image", "Framing the subject", 5)
        photo = images.framed(run.image, 0.9)

        run.stage("loading_model", "Loading Hunyuan3D", 10)
        from hy3dshape.pipelines import Hunyuan3DDiTFlowMatchingPipeline
        torch = run.device.torch
        shaper = Hunyuan3DDiTFlowMatchingPipeline.from_pretrained(MODEL_REPO)

        run.stage("generating_mesh", "Sampling the shape", 20)
        with torch.no_grad():
            mesh = shaper(image=photo, generator=run.device.generator(run.args.seed))[0]
        del shaper

        if run.args.texture != "1":
            run.log("Hunyuan3D paints its texture only on computers with 48 GB of memory or more.")
            run.stage("exporting_glb", "Writing the model", 95)
            run.export_mesh(mesh)
            return

        run.stage("baking_textures", "Painting the texture", 55)
        from textureGenPipeline import Hunyuan3DPaintConfig, Hunyuan3DPaintPipeline
        folder = run.temporary_folder("painting")
        shape = os.path.join(folder, "shape.obj")
        mesh.export(shape)
        painter = Hunyuan3DPaintPipeline(Hunyuan3DPaintConfig(max_num_view=6, resolution=512))
        painted = painter(mesh_path=shape, image_path=run.save_image(photo, "reference.png"),
                          output_mesh_path=os.path.join(folder, "painted.obj"))
        # The painter writes a GLB beside the OBJ it names.
        painted_glb = os.path.splitext(painted or os.path.join(folder, "painted.obj"))[0] + ".glb"

        run.stage("exporting_glb", "Writing the model", 95)
        run.publish_model(painted_glb)


if __name__ == "__main__":
    sys.exit(run_engine(Hunyuan3D()))
