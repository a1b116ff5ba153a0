"""TripoSG (VAST-AI-Research/TripoSG, MIT with Tencent Hunyuan FlashVDM parts): one photo
to sharp geometry, optionally painted by MV-Adapter (huanngzh/MV-Adapter, Apache 2.0).

Upstream API: triposg.pipelines.pipeline_triposg.TripoSGPipeline.from_pretrained(folder),
.to(device, dtype), called with image, generator, num_inference_steps and guidance_scale;
`.samples[0]` holds the vertices and faces. The texture: MV-Adapter's image-and-geometry
pipeline ("scripts.inference_ig2mv_sdxl" or "scripts.inference_ig2mv_sd" of its checkout:
prepare_pipeline and run_pipeline) paints six views, and its
mvadapter.pipelines.pipeline_texture.TexturePipeline bakes them onto the mesh. Its README
adds two helpers from their release pages (no checksum published) to the checkout's
"checkpoints" folder (beside "mvadapter"): the upscaler RealESRGAN_x2plus.pth, which sharpens
the views before they are baked, and the inpainter big-lama.pt, which paints what no view saw.
Each is used when it is there; without them the baker runs as its own defaults have it (no
view upscaling, holes filled in the texture's UV space), which loads neither.
TripoSG needs CUDA: its triposg/inference_utils.py imports diso's CUDA kernels and builds its
sampling grid on "cuda". A paint that cannot run or fails keeps the finished shape as the
result, with a note.
"""

import importlib
import os
import shutil
import sys

from sculptory_runner import Engine, run_engine, images, weights
from sculptory_runner.arguments import positive_int
from sculptory_runner.glb import check_glb

# The painting models of each tier: base model, colour decoder, adapter file, view size and
# the texture's size.
TEXTURE_TIERS = {
    "sdxl": {"module": "scripts.inference_ig2mv_sdxl", "base": "stabilityai/stable-diffusion-xl-base-1.0",
             "vae": "madebyollin/sdxl-vae-fp16-fix", "adapter": "mvadapter_ig2mv_sdxl.safetensors",
             "view": 768, "uv": 4096},
    "sd21": {"module": "scripts.inference_ig2mv_sd", "base": "LanguageMachines/stable-diffusion-2-1-base",
             "vae": None, "adapter": "mvadapter_ig2mv_sd21.safetensors", "view": 512, "uv": 2048},
}
ADAPTER_REPO = "huanngzh/mv-adapter"
# The baker's helpers, in the MV-Adapter checkout as its README places them.
HELPER_FOLDER = "checkpoints"
UPSCALER, INPAINTER = "RealESRGAN_x2plus.pth", "big-lama.pt"
# What the texture lacks without each of them.
WITHOUT_HELPER = {UPSCALER: "the views are baked as painted, not upscaled",
                  INPAINTER: "what no view saw is filled in the texture's UV space"}
# Cameras of the six painted views, as MV-Adapter's own texturing script places them.
VIEW_AZIMUTHS = [azimuth - 90 for azimuth in (0, 90, 180, 270, 180, 180)]


class TripoSG(Engine):
    script = "triposg_generate.py"
    title = "TripoSG"
    model_folder = "always"
    needs_cuda = True
    checkout_variables = ("SCULPTORY_TRIPOSG_REPO",)
    pipeline_class = ("triposg.pipelines.pipeline_triposg", "TripoSGPipeline")

    def add_arguments(self, parser):
        parser.add_argument("--steps", type=positive_int, default=50)
        parser.add_argument("--texture", action="store_true")
        parser.add_argument("--texture-tier", choices=sorted(TEXTURE_TIERS), default="sd21")

    def check_weights(self, run):
        workspace_copy = os.path.join(os.environ.get("SCULPTORY_WORKSPACE", ""), "Models", "TripoSG")
        run.weights = weights.find_model_folder("model_index.json", explicit=run.args.model_folder,
                                                candidates=[workspace_copy], hub_repo="VAST-AI/TripoSG")

    def generate(self, run):
        run.stage("preparing_image", "Framing the subject", 5)
        photo = images.flattened(images.framed(run.image, 0.9), (255, 255, 255))

        run.stage("loading_model", "Loading TripoSG", 10)
        from triposg.pipelines.pipeline_triposg import TripoSGPipeline
        torch = run.device.torch
        pipeline = TripoSGPipeline.from_pretrained(run.weights).to(run.device.name, run.device.half_or_full())

        run.stage("generating_mesh", "Sampling the shape", 20)
        with torch.no_grad():
            sample = pipeline(image=photo, generator=run.device.generator(run.args.seed),
                              num_inference_steps=run.args.steps, guidance_scale=7.0).samples[0]
        vertices, faces = sample[0], sample[1]
        del pipeline

        if run.args.texture:
            run.stage("baking_textures", "Painting the texture", 60)
            shape = run.temporary_path("shape.glb")
            run.write_glb(shape, vertices, faces)
            painted = run.paint_or_keep_shape(self.paint, run, shape, photo)
            if painted:
                run.stage("exporting_glb", "Writing the model", 95)
                run.publish_model(painted)
                return

        run.stage("exporting_glb", "Writing the model", 95)
        run.write_mesh_arrays(vertices, faces)

    def paint(self, run, shape, photo):
        tier = TEXTURE_TIERS[run.args.texture_tier]
        adapter = weights.find_model_folder(tier["adapter"], hub_repo=ADAPTER_REPO)
        base = weights.find_model_folder("model_index.json", hub_repo=tier["base"])
        vae = weights.find_model_folder("config.json", hub_repo=tier["vae"]) if tier["vae"] else None
        upscaler, inpainter = self.helpers(run)

        views_module = importlib.import_module(tier["module"])
        from mvadapter.pipelines.pipeline_texture import ModProcessConfig, TexturePipeline
        torch = run.device.torch
        painter = views_module.prepare_pipeline(
            base_model=base, vae_model=vae, unet_model=None, lora_model=None, adapter_path=adapter,
            scheduler=None, num_views=len(VIEW_AZIMUTHS), device=run.device.name, dtype=torch.float16)
        reference = run.save_image(photo, "reference.png")
        views = views_module.run_pipeline(
            painter, mesh_path=shape, num_views=len(VIEW_AZIMUTHS), text="high quality", image=reference,
            height=tier["view"], width=tier["view"], num_inference_steps=50, guidance_scale=3.0,
            seed=run.args.seed, reference_conditioning_scale=1.0,
            negative_prompt="watermark, ugly, deformed, noisy, blurry, low contrast", device=run.device.name)[0]
        del painter
        run.device.between_stages()

        folder = run.temporary_folder("painting")
        sheet = os.path.join(folder, "views.png")
        _side_by_side(views).save(sheet, format="PNG")
        baker = TexturePipeline(upscaler_ckpt_path=upscaler, inpaint_ckpt_path=inpainter, device=run.device.name)
        baked = baker(mesh_path=shape, save_dir=folder, save_name="painted",
                      uv_unwarp=True, uv_size=tier["uv"], rgb_path=sheet,
                      rgb_process_config=ModProcessConfig(view_upscale=upscaler is not None,
                                                          inpaint_mode="view" if inpainter else "uv"),
                      camera_azimuth_deg=VIEW_AZIMUTHS)
        painted = run.temporary_path("painted.glb")
        shutil.move(baked.shaded_model_save_path, painted)
        check_glb(painted)
        return painted

    @staticmethod
    def helpers(run):
        """The paths of the upscaler and the inpainter in MV-Adapter's checkout, each None
        when it is not there."""
        import mvadapter
        folder = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(mvadapter.__file__))), HELPER_FOLDER)
        found = [os.path.join(folder, name) if os.path.isfile(os.path.join(folder, name)) else None
                 for name in (UPSCALER, INPAINTER)]
        missing = [name for name, path in zip((UPSCALER, INPAINTER), found) if path is None]
        if missing:
            run.log("MV-Adapter paints without %s (not in %s): %s." % (
                " and ".join(missing), folder, "; ".join(WITHOUT_HELPER[name] for name in missing)))
        return found


def _side_by_side(views):
    from PIL import Image
    sheet = Image.new("RGB", (sum(view.width for view in views), max(view.height for view in views)))
    left = 0
    for view in views:
        sheet.paste(view, (left, 0))
        left += view.width
    return sheet


if __name__ == "__main__":
    sys.exit(run_engine(TripoSG()))
