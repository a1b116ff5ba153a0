"""Each engine's runner against the stub of its upstream code: the command line the app
gives it, what it asks of the upstream API, and the model it leaves in the job folder."""

import os
import shutil
import unittest

from PIL import Image

from runner_harness import STUBS, RunnerCase, glb_positions, hub_snapshot, touch

NEEDS_CUDA = ("This engine needs an NVIDIA graphics card with CUDA, and this computer has none it can use. "
              "Pick another engine in the editor.")


class Engine:
    """One row of the table: how to lay out the engine's weights and call its runner."""

    def __init__(self, script, stub, on_cuda, install, arguments, check):
        self.script, self.stub, self.on_cuda = script, stub, on_cuda
        self.install, self.arguments, self.check = install, arguments, check


def models(case, name):
    return os.path.join(case.models, name)


def subject_pixels(path):
    """How many pixels of a cut-out photo are not transparent."""
    with Image.open(path) as photo:
        return sum(1 for alpha in photo.getchannel("A").getdata() if alpha > 0)


def install_sf3d(case):
    hub_snapshot(case.hub, "stabilityai/stable-fast-3d", ["config.yaml", "model.safetensors"])


def install_spar3d(case):
    for name in ("config.yaml", "model.safetensors"):
        touch(os.path.join(models(case, "SPAR3D"), name))
    touch(os.path.join(models(case, "spar3d-alpha-clip"), "ViT-L-14-336px.pt"))


def install_triposg(case):
    touch(os.path.join(models(case, "TripoSG"), "model_index.json"))


def mv_adapter_checkout(case, helpers=("RealESRGAN_x2plus.pth", "big-lama.pt")):
    """MV-Adapter's code with the helper checkpoints its README fetches into "checkpoints"."""
    checkout = os.path.join(case.root, "MV-Adapter")
    if not os.path.isdir(checkout):
        shutil.copytree(os.path.join(STUBS, "mv-adapter"), checkout)
    for name in helpers:
        touch(os.path.join(checkout, "checkpoints", name))
    case.extra_paths.append(checkout)
    return checkout


def install_triposg_painting(case, helpers=("RealESRGAN_x2plus.pth", "big-lama.pt")):
    install_triposg(case)
    mv_adapter_checkout(case, helpers)
    hub_snapshot(case.hub, "huanngzh/mv-adapter", ["mvadapter_ig2mv_sdxl.safetensors"])
    hub_snapshot(case.hub, "stabilityai/stable-diffusion-xl-base-1.0", ["model_index.json"])
    hub_snapshot(case.hub, "madebyollin/sdxl-vae-fp16-fix", ["config.json"])


def hunyuan_checkout(case):
    """Hunyuan3D has no pack: its code comes from a checkout, laid out as upstream's."""
    checkout = os.path.join(case.root, "Hunyuan3D-2.1")
    if not os.path.isdir(checkout):
        shutil.copytree(os.path.join(STUBS, "hunyuan"), checkout)
    case.environment["SCULPTORY_HUNYUAN_REPO"] = checkout
    return checkout


def install_hunyuan(case):
    """The shape weights where the app downloads them, and what the painter loads."""
    for name in ("config.yaml", "model.fp16.ckpt"):
        touch(os.path.join(models(case, "Hunyuan3D"), "hunyuan3d-dit-v2-1", name))
    touch(os.path.join(hunyuan_checkout(case), "hy3dpaint", "ckpt", "RealESRGAN_x4plus.pth"))
    hub_snapshot(case.hub, "tencent/Hunyuan3D-2.1", ["hunyuan3d-paintpbr-v2-1/model_index.json"])
    hub_snapshot(case.hub, "facebook/dinov2-giant", ["config.json"])


def install_step1x(case):
    touch(os.path.join(models(case, "Step1X"), "Step1X-3D-Geometry-1300m", "model_index.json"))


def install_hi3dgen(case):
    touch(os.path.join(models(case, "Hi3DGen"), "trellis-normal-v0-1", "pipeline.json"))
    touch(os.path.join(models(case, "Hi3DGen"), "yoso-normal-v1-8-1", "model_index.json"))


def install_pixal3d(case):
    folder = models(case, "Pixal3D")
    touch(os.path.join(folder, "pipeline.json"))
    hub_snapshot(os.path.join(folder, "hfcache", "hub"), "Ruicheng/moge-2-vitl", ["model.pt"])


def install_sam3d(case):
    touch(os.path.join(models(case, "SAM3D"), "checkpoints", "pipeline.yaml"))


def install_trellis(case):
    touch(os.path.join(models(case, "TRELLIS2"), "pipeline.json"))


ENGINES = {
    "sf3d": Engine(
        "sf3d_generate.py", "sf3d", False, install_sf3d,
        lambda case: ["--texture-resolution", "2048"],
        lambda case, result: (
            case.assertEqual(result.call("SF3D.from_pretrained")["use_cpu"], "1"),
            case.assertEqual(result.call("SF3D.to")["device"], "cpu"),
            case.assertEqual(result.call("SF3D.run_image")["bake_resolution"], 2048),
            case.assertEqual(result.call("SF3D.run_image")["mode"], "RGBA"))),
    "spar3d": Engine(
        "spar3d_generate.py", "spar3d", False, install_spar3d,
        lambda case: ["--model-folder", models(case, "SPAR3D"), "--clip-folder", models(case, "spar3d-alpha-clip"),
                      "--texture-resolution", "1024"],
        lambda case, result: (
            case.assertEqual(result.call("SPAR3D.from_pretrained")["use_cpu"], "1"),
            case.assertEqual(result.call("SPAR3D.run_image")["return_points"], True),
            case.assertTrue(os.path.exists(os.path.join(result.job_folder, "points.ply"))))),
    "triposg": Engine(
        "triposg_generate.py", "triposg", True, install_triposg,
        lambda case: ["--model-folder", "", "--steps", "25"],
        lambda case, result: (
            case.assertEqual(result.call("TripoSGPipeline.from_pretrained")["folder"], models(case, "TripoSG")),
            case.assertEqual(result.call("TripoSGPipeline.to"), {"call": "TripoSGPipeline.to", "device": "cuda",
                                                                  "dtype": "float16"}),
            case.assertEqual(result.call("TripoSGPipeline.__call__")["steps"], 25),
            # The subject flattened on white, as upstream's prepare_image gives it.
            case.assertEqual((result.call("TripoSGPipeline.__call__")["mode"],
                              result.call("TripoSGPipeline.__call__")["corner"]), ("RGB", [255, 255, 255])),
            case.assertEqual(result.call("TripoSGPipeline.__call__")["seed"], 1234))),
    "triposg painted": Engine(
        "triposg_generate.py", "triposg", True, install_triposg_painting,
        lambda case: ["--model-folder", "", "--texture", "--texture-tier", "sdxl"],
        lambda case, result: (
            case.assertEqual(result.call("prepare_pipeline")["tier"], "sdxl"),
            case.assertEqual(result.call("TexturePipeline.__call__")["uv_size"], 4096),
            case.assertEqual(result.call("TexturePipeline.__call__")["helpers"],
                             ["RealESRGAN_x2plus.pth", "big-lama.pt"]),
            case.assertIn("baking_textures", result.stages()))),
    "hunyuan": Engine(
        "hunyuan_generate.py", None, True, install_hunyuan,
        lambda case: ["--view", case.photo, "--texture", "1"],
        lambda case, result: (
            case.assertEqual(result.call("Hunyuan3D.from_pretrained")["folder"],
                             os.path.join(models(case, "Hunyuan3D"), "hunyuan3d-dit-v2-1")),
            case.assertEqual(result.call("Hunyuan3D.__call__")["seed"], 1234),
            case.assertEqual(result.call("Hunyuan3DPaintPipeline.__call__")["views"], 6),
            case.assertIn("the 1 extra view(s) are not used", " ".join(e["message"] for e in result.of_type("log"))))),
    "step1x": Engine(
        "step1x_generate.py", "step1x", True, install_step1x,
        lambda case: ["--base", "--octree", "512", "--fp32-decode", "--model-folder", models(case, "Step1X")],
        lambda case, result: (
            case.assertEqual(result.call("Step1X.from_pretrained"), {"call": "Step1X.from_pretrained", "dtype": "float32",
                                                                      "subfolder": "Step1X-3D-Geometry-1300m"}),
            case.assertEqual(result.call("Step1X.__call__")["octree"], 512))),
    "hi3dgen": Engine(
        "hi3dgen_generate.py", "hi3dgen", True, install_hi3dgen,
        lambda case: ["--steps", "25", "--normal-resolution", "1024", "--model-folder", models(case, "Hi3DGen")],
        lambda case, result: (
            case.assertEqual(result.call("StableNormal_turbo")["folder"],
                             os.path.join(models(case, "Hi3DGen"), "yoso-normal-v1-8-1")),
            # The normals are estimated on the photo upstream's preprocess_image made: the
            # subject cropped and padded to a 1024-pixel square.
            case.assertEqual((result.call("normal_predictor")["mode"], result.call("normal_predictor")["size"]),
                             ("RGBA", [1024, 1024])),
            case.assertEqual(result.call("normal_predictor")["resolution"], 1024),
            case.assertEqual(result.call("Hi3DGen.run")["steps"], 25),
            case.assertEqual(result.call("to_trimesh")["transform_pose"], True))),
    "pixal3d": Engine(
        "pixal3d_generate.py", "pixal3d", True, install_pixal3d,
        lambda case: ["--shape-res", "1024", "--model-folder", models(case, "Pixal3D")],
        lambda case, result: (
            case.assertEqual(result.call("Pixal3D.from_pretrained")["background_remover"], None),
            case.assertEqual(
                result.call("run_inference"), {"call": "run_inference", "seed": 1234, "low_vram": False,
                                               "resolution": 1536,
                                               "hf_home": os.path.join(models(case, "Pixal3D"), "hfcache")}))),
    "sam3d": Engine(
        "sam3d_generate.py", "sam3d", True, install_sam3d,
        lambda case: ["--model-folder", models(case, "SAM3D")],
        lambda case, result: (
            case.assertEqual(result.call("Inference.__call__")["shape"], [48, 48, 3]),
            # The cut-out's subject, and nothing else, is opaque once upstream embeds the mask.
            case.assertEqual((result.call("Inference.__call__")["opaque"],
                              result.call("Inference.__call__")["alpha_values"]),
                             (subject_pixels(case.photo), [0, 255])))),
    "trellis2": Engine(
        "dididaveve_generate.py", "trellis2", True, install_trellis,
        lambda case: ["--view", case.photo, "--preset", "quality", "--engine", "cuda", "--model-folder",
                      models(case, "TRELLIS2"), "--geometry", "high"],
        lambda case, result: (
            case.assertEqual(result.call("Trellis2.run")["pipeline_type"], "1536_cascade"),
            case.assertEqual(result.call("to_glb")["decimation_target"], 1_000_000))),
    "trellis2 geometry only": Engine(
        "dididaveve_generate.py", "trellis2", True, install_trellis,
        lambda case: ["--preset", "fast", "--engine", "cuda", "--model-folder", models(case, "TRELLIS2"),
                      "--geometry-only"],
        lambda case, result: (
            case.assertEqual(result.call("Trellis2.run")["pipeline_type"], "512"),
            case.assertEqual(result.calls_named("to_glb"), []),
            # TRELLIS.2 has +Z up, glTF +Y: (x, y, z) becomes (x, z, -y).
            case.assertEqual(glb_positions(os.path.join(result.job_folder, "output.glb")),
                             [[0, 0, 0], [1, 0, 0], [0, 0, -1], [0, 1, 0]]))),
}


class EnginesTest(RunnerCase):
    def setUp(self):
        super().setUp()
        self.extra_paths = []

    def run_engine_case(self, engine, extra=None):
        self.stub = engine.stub
        self.setUp_environment()
        if engine.on_cuda:
            self.on_cuda()
        return self.run_script(self.common_arguments() + engine.arguments(self) + (extra or []), engine.script)

    def setUp_environment(self):
        stubs = self.environment["PYTHONPATH"].split(os.pathsep)[:1]
        self.environment["PYTHONPATH"] = os.pathsep.join(
            stubs + ([os.path.join(STUBS, self.stub)] if self.stub else []) + self.extra_paths)

    def test_each_engine_makes_its_model_through_its_upstream_api(self):
        for name, engine in ENGINES.items():
            with self.subTest(name):
                self.setUp()
                engine.install(self)
                result = self.run_engine_case(engine)
                self.assertFinishedWithModel(result)
                engine.check(self, result)
                self.assertEqual(result.call("torch.manual_seed")["seed"], 1234)

    def test_each_engine_without_its_weights_asks_for_a_reinstall(self):
        for name, engine in ENGINES.items():
            with self.subTest(name):
                self.setUp()
                result = self.run_engine_case(engine)
                self.assertEqual(result.status, 3, result.stderr)
                self.assertIn("model files not cached locally", result.stderr)
                self.assertEqual([c for c in result.calls if c["call"] != "torch.manual_seed"], [])

    def test_engines_that_need_cuda_say_so_on_the_processor(self):
        for name, engine in ENGINES.items():
            if not engine.on_cuda:
                continue
            with self.subTest(name):
                self.setUp()
                engine.install(self)
                self.stub = engine.stub
                self.setUp_environment()
                result = self.run_script(self.common_arguments() + engine.arguments(self), engine.script)
                self.assertFailedWith(result, NEEDS_CUDA, 5, "this engine runs only on CUDA")

    def test_a_paint_that_cannot_run_or_fails_keeps_the_finished_shape(self):
        cases = {
            "TripoSG painter out of memory": (
                "triposg painted", install_triposg_painting, {"STUB_FAIL": "oom", "STUB_FAIL_AT": "run_pipeline"},
                "it ran out of memory"),
            "Hunyuan3D painter crash": (
                "hunyuan", install_hunyuan, {"STUB_FAIL": "crash", "STUB_FAIL_AT": "Hunyuan3DPaintPipeline.__call__"},
                "ValueError: the stub model met a tensor of the wrong shape"),
        }
        for name, (engine_name, install, environment, reason) in cases.items():
            with self.subTest(name):
                self.setUp()
                engine = ENGINES[engine_name]
                install(self)
                self.environment.update(environment)
                result = self.run_engine_case(engine)
                self.assertFinishedWithModel(result)
                notes = [event["message"] for event in result.of_type("log") if "Texture painting failed" in event["message"]]
                self.assertEqual(len(notes), 1, result.of_type("log"))
                self.assertIn(reason, notes[0])
                self.assertTrue(notes[0].endswith("the shape is kept without texture."))
                self.assertEqual(result.stages()[-2:], ["baking_textures", "exporting_glb"])
                # The app reads standard error apart from the protocol: a line the runner wrote
                # there before finishing could reach it after job_finished.
                self.assertNotIn("Texture painting failed", result.stderr)

    def test_triposg_paints_with_the_helpers_that_are_there_and_without_those_that_are_not(self):
        # MV-Adapter's upscaler and inpainter come from release pages that publish no checksum,
        # so nothing installs them; its baker then runs as its own defaults have it.
        upscaler, inpainter = "RealESRGAN_x2plus.pth", "big-lama.pt"
        cases = {
            "both": ((upscaler, inpainter), True, "view", None),
            "neither": ((), False, "uv", "without RealESRGAN_x2plus.pth and big-lama.pt"),
            "only the upscaler": ((upscaler,), True, "uv", "without big-lama.pt"),
            "only the inpainter": ((inpainter,), False, "view", "without RealESRGAN_x2plus.pth"),
        }
        for name, (helpers, upscales, inpaint_mode, note) in cases.items():
            with self.subTest(name):
                self.setUp()
                install_triposg_painting(self, helpers=helpers)
                result = self.run_engine_case(ENGINES["triposg painted"])
                self.assertFinishedWithModel(result)
                baked = result.call("TexturePipeline.__call__")
                self.assertEqual((baked["view_upscale"], baked["inpaint_mode"]), (upscales, inpaint_mode))
                notes = [event["message"] for event in result.of_type("log") if "MV-Adapter paints" in event["message"]]
                self.assertEqual(len(notes), 1 if note else 0, notes)
                if note:
                    self.assertIn("MV-Adapter paints " + note, notes[0])
                self.assertEqual([e for e in result.of_type("log") if "Texture painting failed" in e["message"]], [])

    def test_hunyuan3d_takes_the_shape_weights_from_the_workspace_else_from_upstreams_own_cache(self):
        def shape_weights(folder):
            for name in ("config.yaml", "model.fp16.ckpt"):
                touch(os.path.join(folder, "hunyuan3d-dit-v2-1", name))
            return os.path.join(folder, "hunyuan3d-dit-v2-1")

        def upstream_cache(case):
            return shape_weights(os.path.join(case.root, ".cache", "hy3dgen", "tencent", "Hunyuan3D-2.1"))

        def named_cache(case):
            case.environment["HY3DGEN_MODELS"] = os.path.join(case.root, "hy3dgen-models")
            return shape_weights(os.path.join(case.root, "hy3dgen-models", "tencent", "Hunyuan3D-2.1"))

        def both(case):
            upstream_cache(case)
            return shape_weights(models(case, "Hunyuan3D"))

        for name, install in {"upstream's cache in the home folder": upstream_cache,
                              "the cache HY3DGEN_MODELS names": named_cache, "both": both}.items():
            with self.subTest(name):
                self.setUp()
                hunyuan_checkout(self)
                expected = install(self)
                result = self.run_engine_case(ENGINES["hunyuan"], ["--texture", "0"])
                self.assertFinishedWithModel(result)
                self.assertEqual(result.call("Hunyuan3D.from_pretrained")["folder"], expected)

    def test_hunyuan3d_paints_with_or_without_the_helpers_upstreams_readme_adds(self):
        def with_compiled_inpainter(case):
            touch(os.path.join(hunyuan_checkout(case), "hy3dpaint", "DifferentiableRenderer",
                               "mesh_inpaint_processor.py"),
                  b"from stub_behaviour import note\n\n\n"
                  b"def meshVerticeInpaint(texture, mask, vtx_pos, vtx_uv, pos_idx, uv_idx, method='smooth'):\n"
                  b"    note('meshVerticeInpaint')\n    return texture, mask\n")

        def without_upscaler(case):
            os.remove(os.path.join(hunyuan_checkout(case), "hy3dpaint", "ckpt", "RealESRGAN_x4plus.pth"))

        cases = {
            # The RealESRGAN checkpoint and the compiled inpainter, as upstream's README adds them.
            "set up as upstream's README says": ([with_compiled_inpainter], True, True, []),
            "without the upscaler": ([with_compiled_inpainter, without_upscaler], False, True,
                                     ["without its RealESRGAN upscaler"]),
            "without the compiled inpainter": ([], True, False, ["mesh_inpaint_processor is not compiled"]),
        }
        for name, (changes, upscaled, spread_on_mesh, expected_notes) in cases.items():
            with self.subTest(name):
                self.setUp()
                install_hunyuan(self)
                for change in changes:
                    change(self)
                result = self.run_engine_case(ENGINES["hunyuan"])
                self.assertFinishedWithModel(result)
                self.assertEqual(len(result.calls_named("Hunyuan3DPaintPipeline.__call__")), 1)
                calls = [call["call"] for call in result.calls]
                # Upstream's torchvision fix comes before the painter (and RealESRGAN's basicsr) loads.
                self.assertLess(calls.index("torchvision_fix.apply_fix"), calls.index("Hunyuan3DPaintPipeline"))
                self.assertEqual(bool(result.calls_named("imageSuperNet")), upscaled)
                self.assertEqual(result.call("MeshRender.uv_inpaint")["vertex_inpaint"], spread_on_mesh)
                self.assertEqual(bool(result.calls_named("meshVerticeInpaint")), spread_on_mesh)
                messages = " ".join(event["message"] for event in result.of_type("log"))
                self.assertNotIn("Texture painting failed", messages)
                for note in expected_notes:
                    self.assertIn(note, messages)
                self.assertEqual("without its RealESRGAN" in messages, not upscaled)
                self.assertEqual("not compiled" in messages, not spread_on_mesh)

    def test_stable_fast_3d_computes_in_upstreams_precision_on_each_device(self):
        engine = ENGINES["sf3d"]
        for device, precision in (("cuda", "bfloat16"), ("cpu", None)):
            with self.subTest(device):
                self.setUp()
                engine.install(self)
                if device == "cuda":
                    self.on_cuda()
                result = self.run_engine_case(engine)
                self.assertFinishedWithModel(result)
                self.assertEqual(result.call("SF3D.to")["device"], device)
                self.assertEqual(result.call("SF3D.run_image")["autocast"], precision)

    def test_spar3d_saves_graphics_memory_only_in_the_efficiency_mode(self):
        engine = ENGINES["spar3d"]
        for mode, low_vram in (("efficiency", True), ("balanced", False), ("performance", False)):
            with self.subTest(mode):
                self.setUp()
                engine.install(self)
                self.on_cuda(mode)
                result = self.run_engine_case(engine)
                self.assertFinishedWithModel(result)
                self.assertEqual(result.call("SPAR3D.from_pretrained")["low_vram_mode"], low_vram)


if __name__ == "__main__":
    unittest.main()
