"""Hunyuan3D 2.1 (Tencent-Hunyuan/Hunyuan3D-2.1, Tencent Hunyuan Community License): one
photo to detailed geometry, painted on computers with the memory for it.

Upstream API: hy3dshape.pipelines.Hunyuan3DDiTFlowMatchingPipeline.from_pretrained(model_path)
called with image and generator, returning trimesh meshes. Its loader (hy3dshape's
utils.smart_load_model) reads "<HY3DGEN_MODELS or ~/.cache/hy3dgen>/<model_path>/
hunyuan3d-dit-v2-1": a repository id is looked up in upstream's own cache only, while an
absolute folder is used as it is, so the script hands over the folder holding the weights:
the one the app downloads them into ("<workspace>/Models/Hunyuan3D"), else upstream's own
cache folder of "tencent/Hunyuan3D-2.1", where a developer who ran upstream's demo has them.
That folder must hold the shape model's config.yaml and model.fp16.ckpt (the loader's
defaults).

The painter is textureGenPipeline.Hunyuan3DPaintPipeline(Hunyuan3DPaintConfig(max_num_view,
resolution)) called with mesh_path, image_path and output_mesh_path. Its config names its
own files relative to the working folder; as upstream's demo.py does, the script points them
at the checkout's "hy3dpaint" folder (cfgs/hunyuan-paint-pbr.yaml, hunyuanpaintpbr and
ckpt/RealESRGAN_x4plus.pth). Its diffusion weights and DINOv2 load by repository id from the
model-hub cache. Before the painter loads, the script applies upstream's torchvision_fix (the
checkout's root), as its demo.py and gradio_app.py do: RealESRGAN's basicsr imports
torchvision.transforms.functional_tensor, which the pinned torchvision no longer has. Two
helpers of upstream's README may be missing, and the painter then runs without them, with a
note: the RealESRGAN checkpoint, which upstream's README downloads from a release page that
publishes no checksum (the views are then baked as painted, at the painter's resolution,
not upscaled), and the compiled mesh_inpaint_processor, which its README builds with
compile_mesh_painter.sh (the texture's holes are then filled by uv_inpaint's OpenCV pass
alone, without spreading colour along the mesh first). A paint that cannot run keeps the
finished shape as the result, with a note.

Upstream keeps both halves under the checkout's "hy3dshape" and "hy3dpaint" folders and puts
those on the module path (demo.py); so does this script. Upstream runs on CUDA only.
"""

import importlib
import os
import sys

from sculptory_runner import Engine, run_engine, images, weights
from sculptory_runner.glb import check_glb

SHAPE_MODEL = "hunyuan3d-dit-v2-1"
SHAPE_FILES = ("config.yaml", "model.fp16.ckpt")
PAINT_REPO = "tencent/Hunyuan3D-2.1"
PAINT_MODEL = "hunyuan3d-paintpbr-v2-1"
DINO_REPO = "facebook/dinov2-giant"
# The painter's own files, relative to the checkout's "hy3dpaint" folder (upstream's demo.py).
PAINT_CONFIG = "cfgs/hunyuan-paint-pbr.yaml"
PAINT_PIPELINE = "hunyuanpaintpbr"
PAINT_UPSCALER = "ckpt/RealESRGAN_x4plus.pth"
# Upstream's own cache of the repository's weights (hy3dshape's smart_load_model).
UPSTREAM_CACHE = ("HY3DGEN_MODELS", "~/.cache/hy3dgen")


class Hunyuan3D(Engine):
    script = "hunyuan_generate.py"
    title = "Hunyuan3D"
    needs_cuda = True
    takes_views = True
    pipeline_class = ("hy3dshape.pipelines", "Hunyuan3DDiTFlowMatchingPipeline")

    def prepare_imports(self, environ):
        checkout = environ.get("SCULPTORY_HUNYUAN_REPO", "")
        if checkout:
            for folder in ("", "hy3dshape", "hy3dpaint"):
                path = os.path.join(checkout, folder) if folder else checkout
                if path not in sys.path:
                    sys.path.insert(0, path)

    def add_arguments(self, parser):
        parser.add_argument("--texture", choices=("0", "1"), required=True)

    def check_weights(self, run):
        downloaded = os.path.join(os.environ.get("SCULPTORY_WORKSPACE", ""), "Models", "Hunyuan3D")
        variable, default = UPSTREAM_CACHE
        upstream_cache = os.path.join(os.path.expanduser(os.environ.get(variable) or default), PAINT_REPO)
        folder = weights.find_model_folder(os.path.join(SHAPE_MODEL, SHAPE_FILES[0]),
                                           candidates=[downloaded, upstream_cache])
        weights.require_files(os.path.join(folder, SHAPE_MODEL), SHAPE_FILES)
        run.weights = os.path.abspath(folder)

    def generate(self, run):
        if run.views:
            run.log("Hunyuan3D 2.1 reads one photo; the %d extra view(s) are not used." % len(run.views))

        run.stage("preparing_image", "Framing the subject", 5)
        photo = images.framed(run.image, 0.9)

        run.stage("loading_model", "Loading Hunyuan3D", 10)
        from hy3dshape.pipelines import Hunyuan3DDiTFlowMatchingPipeline
        torch = run.device.torch
        shaper = Hunyuan3DDiTFlowMatchingPipeline.from_pretrained(run.weights, subfolder=SHAPE_MODEL)

        run.stage("generating_mesh", "Sampling the shape", 20)
        with torch.no_grad():
            mesh = shaper(image=photo, generator=run.device.generator(run.args.seed))[0]
        del shaper

        painted = None
        if run.args.texture != "1":
            run.log("Hunyuan3D paints its texture only on computers with 48 GB of memory or more.")
        else:
            run.stage("baking_textures", "Painting the texture", 55)
            painted = run.paint_or_keep_shape(self.paint, run, mesh, photo)

        run.stage("exporting_glb", "Writing the model", 95)
        if painted:
            run.publish_model(painted)
        else:
            run.export_mesh(mesh)

    def paint(self, run, mesh, photo):
        apply_torchvision_fix(run)
        from textureGenPipeline import Hunyuan3DPaintConfig, Hunyuan3DPaintPipeline
        painter_module = sys.modules["textureGenPipeline"]
        paint_folder = os.path.dirname(os.path.abspath(painter_module.__file__))
        weights.require_files(paint_folder, [PAINT_CONFIG, PAINT_PIPELINE])
        weights.find_model_folder(os.path.join(PAINT_MODEL, "model_index.json"), hub_repo=PAINT_REPO)
        weights.find_model_folder("config.json", hub_repo=DINO_REPO)
        if not os.path.isfile(os.path.join(paint_folder, PAINT_UPSCALER)):
            run.log("Hunyuan3D paints without its RealESRGAN upscaler (no %s): its views are baked as painted, "
                    "not upscaled." % os.path.join(paint_folder, PAINT_UPSCALER))
            painter_module.imageSuperNet = ViewsAsPainted
        inpaint_without_compiled_helper(run)

        folder = run.temporary_folder("painting")
        shape = os.path.join(folder, "shape.obj")
        mesh.export(shape)
        config = Hunyuan3DPaintConfig(max_num_view=6, resolution=512)
        config.multiview_cfg_path = os.path.join(paint_folder, PAINT_CONFIG)
        config.custom_pipeline = os.path.join(paint_folder, PAINT_PIPELINE)
        config.realesrgan_ckpt_path = os.path.join(paint_folder, PAINT_UPSCALER)
        painter = Hunyuan3DPaintPipeline(config)
        painted = painter(mesh_path=shape, image_path=run.save_image(photo, "reference.png"),
                          output_mesh_path=os.path.join(folder, "painted.obj"))
        # The painter writes a GLB beside the OBJ it names.
        painted_glb = os.path.splitext(painted or os.path.join(folder, "painted.obj"))[0] + ".glb"
        check_glb(painted_glb)
        return painted_glb


def apply_torchvision_fix(run):
    """Applies upstream's torchvision_fix, which its demo.py and gradio_app.py run before the
    painter loads; a checkout from before it had none."""
    try:
        from torchvision_fix import apply_fix
    except ModuleNotFoundError as missing:
        if missing.name != "torchvision_fix":
            raise
        run.log("This Hunyuan3D checkout has no torchvision_fix; the painter loads without it.")
        return
    if not apply_fix():
        run.log("Hunyuan3D's torchvision_fix could not be applied; the painter's upscaler may not load.")


class ViewsAsPainted:
    """Stands in for the painter's RealESRGAN upscaler (imageSuperNet) when its checkpoint is
    missing: the views stay as painted; the painter back-projects each view at the size it
    has."""

    def __init__(self, config):
        pass

    def __call__(self, image):
        return image


def inpaint_without_compiled_helper(run):
    """Without the compiled mesh_inpaint_processor, MeshRender.uv_inpaint's default
    vertex_inpaint=True calls a name its module never defined; the painter then fills the
    texture's holes with uv_inpaint's own OpenCV pass alone."""
    mesh_render = importlib.import_module("DifferentiableRenderer.MeshRender")
    if hasattr(mesh_render, "meshVerticeInpaint"):
        return
    run.log("Hunyuan3D's mesh_inpaint_processor is not compiled (upstream's compile_mesh_painter.sh builds it): "
            "the texture's holes are filled in UV space alone.")
    inpaint = mesh_render.MeshRender.uv_inpaint

    def uv_inpaint(self, texture, mask, vertex_inpaint=True, *arguments, **options):
        return inpaint(self, texture, mask, False, *arguments, **options)

    mesh_render.MeshRender.uv_inpaint = uv_inpaint


if __name__ == "__main__":
    sys.exit(run_engine(Hunyuan3D()))
