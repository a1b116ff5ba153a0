"""The frame every runner shares, driven through TripoSR's runner and its upstream stub:
the command line, the protocol, each failure the app tells the user about, and SIGTERM."""

import os
import signal
import unittest

from runner_harness import TRIPOSR_WEIGHTS, RunnerCase, glb_positions, hub_snapshot, png_header, touch

MISSING_WEIGHTS = ("Some of this model's files aren't fully installed yet. "
                   "Open Settings, reinstall this model, then try again.")
BAD_IMAGE = "The input image couldn't be read. Go back to the editor and re-add your photo."
LOW_MEMORY = ("This computer ran low on memory during this run. "
              "Close other apps, or pick a lighter preset in the editor, and try again.")
NO_CUDA = ("This engine is set to run on the NVIDIA graphics card, but CUDA isn't available to it. "
           "Check that the NVIDIA driver is loaded, or reinstall the engine in Settings, then try again.")
BAD_ARGUMENTS = ("The engine was started with settings it doesn't understand. "
                 "Reinstall it in Settings, then try again.")


class FrameTest(RunnerCase):
    script = "triposr_generate.py"
    stub = "triposr"

    def setUp(self):
        super().setUp()
        self.weights = os.path.join(self.models, "TripoSR")
        for name, content in TRIPOSR_WEIGHTS.items():
            touch(os.path.join(self.weights, name), content)

    def arguments(self, image=None, model_folder=None):
        return self.common_arguments(image) + ["--model-folder", self.weights if model_folder is None else model_folder]

    def test_a_run_reports_its_stages_and_leaves_the_model_in_the_job_folder(self):
        result = self.run_script(self.arguments())
        self.assertFinishedWithModel(result)
        self.assertEqual([(event["stage"], event["percent"]) for event in result.of_type("progress")],
                         [("validating_input", 1), ("preparing_image", 5), ("loading_model", 10),
                          ("generating_structure", 40), ("generating_mesh", 70), ("exporting_glb", 95)])
        self.assertEqual(result.call("TSR.from_pretrained")["folder"], self.weights)
        self.assertEqual(result.call("TSR.to")["device"], "cpu")
        self.assertEqual(result.call("torch.manual_seed")["seed"], 1234)
        photo = result.call("TSR.__call__")
        # TripoSR was trained on mid-grey backgrounds.
        self.assertEqual((photo["mode"], photo["size"][0] == photo["size"][1], photo["corner"]),
                         ("RGB", True, [127, 127, 127]))
        self.assertEqual(result.call("TSR.extract_mesh"), {"call": "TSR.extract_mesh", "has_vertex_color": True,
                                                           "resolution": 256})
        self.assertEqual(result.of_type("job_finished")[0]["duration_seconds"] >= 0, True)
        # The stand-in's tetrahedron has its corners on TripoSR's axes (x toward the camera,
        # z up); in glTF the camera looks from +z and y is up.
        self.assertEqual(glb_positions(os.path.join(result.job_folder, "output.glb")),
                         [[0, 0, 0], [0, 0, 1], [1, 0, 0], [0, 1, 0]])

    def test_without_a_model_folder_the_weights_come_from_the_hub_cache(self):
        snapshot = hub_snapshot(self.hub, "stabilityai/TripoSR", TRIPOSR_WEIGHTS)
        result = self.run_script(self.arguments(model_folder=""))
        self.assertFinishedWithModel(result)
        self.assertEqual(result.call("TSR.from_pretrained")["folder"], snapshot)

    def test_every_output_line_is_a_protocol_event_even_when_the_engine_prints(self):
        self.environment["STUB_CHATTER"] = "1"
        result = self.run_script(self.arguments())  # Result parses every stdout line as JSON
        self.assertFinishedWithModel(result)
        self.assertIn("upstream progress 42%", result.stderr)

    def test_a_bad_command_line_is_reported_not_guessed(self):
        cases = {
            "no job id": ["--image", self.photo, "--output", self.jobs, "--seed", "1", "--model-folder", ""],
            "negative seed": self.arguments()[:-4] + ["--seed", "-1", "--model-folder", self.weights],
            "seed past 32 bits": self.arguments()[:-4] + ["--seed", "4294967296", "--model-folder", self.weights],
            "job id with a path": ["--image", self.photo, "--output", self.jobs, "--job-id", "../elsewhere",
                                   "--seed", "1", "--model-folder", self.weights],
            "unknown option": self.arguments() + ["--bogus", "1"],
        }
        for name, arguments in cases.items():
            with self.subTest(name):
                result = self.run_script(arguments)
                self.assertFailedWith(result, BAD_ARGUMENTS, 2, "error: bad command line")
                self.assertNotIn("job_started", result.types())

    def test_missing_weights_stop_the_run_before_the_model_loads(self):
        os.remove(os.path.join(self.weights, "model.ckpt"))
        result = self.run_script(self.arguments())
        self.assertFailedWith(result, MISSING_WEIGHTS, 3, "model files not cached locally")
        self.assertEqual(result.calls_named("TSR.from_pretrained"), [])

    def test_a_photo_that_cannot_be_read_is_the_photos_fault(self):
        garbage = touch(os.path.join(self.root, "garbage.png"), b"\x89PNG but not really")
        empty = os.path.join(self.root, "empty.png")
        from PIL import Image
        Image.new("RGBA", (32, 32), (0, 0, 0, 0)).save(empty)
        # Headers that claim more pixels than any photo: refused before anything is decoded.
        huge = png_header(os.path.join(self.root, "huge.png"), 50000, 50000)
        large = png_header(os.path.join(self.root, "large.png"), 20000, 20000)
        for name, path in {"missing": os.path.join(self.root, "gone.png"), "garbage": garbage,
                           "fully transparent": empty, "50000 x 50000 header": huge,
                           "20000 x 20000 header": large}.items():
            with self.subTest(name):
                result = self.run_script(self.arguments(image=path))
                self.assertFailedWith(result, BAD_IMAGE, 4, "input image not found or unreadable")

    def test_a_model_file_that_is_not_a_whole_glb_is_never_published(self):
        self.environment["STUB_BROKEN_GLB"] = "1"
        result = self.run_script(self.arguments())
        self.assertEqual(result.status, 1)
        self.assertIn("the engine's model file is not usable", result.stderr.strip().splitlines()[-1])
        self.assertEqual((result.of_type("artifact"), result.of_type("job_finished")), ([], []))
        self.assertFalse(os.path.exists(os.path.join(result.job_folder, "output.glb")))

    def test_cuda_asked_for_but_absent_fails_with_its_own_sentence(self):
        self.on_cuda()
        self.environment["STUB_TORCH_CUDA"] = "0"
        result = self.run_script(self.arguments())
        self.assertFailedWith(result, NO_CUDA, 5, "CUDA was asked for but is not available")
        self.assertEqual(result.calls_named("TSR.from_pretrained"), [])

    def test_running_out_of_memory_tells_the_user_to_free_some(self):
        self.environment["STUB_FAIL"] = "oom"
        result = self.run_script(self.arguments())
        self.assertFailedWith(result, LOW_MEMORY, 6, "error: out of memory: OutOfMemoryError")

    def test_an_unexpected_engine_error_ends_with_its_traceback_for_the_app_to_read(self):
        for failure, last_line in {"crash": "ValueError: the stub model met a tensor of the wrong shape",
                                   "missing-module": "No module named 'a_module_no_engine_pack_has'"}.items():
            with self.subTest(failure):
                self.environment["STUB_FAIL"] = failure
                result = self.run_script(self.arguments())
                self.assertEqual(result.status, 1)
                self.assertEqual(result.of_type("error"), [])
                self.assertIn("Traceback (most recent call last)", result.stderr)
                self.assertIn(last_line, result.stderr.strip().splitlines()[-1])
                self.assertFalse(os.path.exists(os.path.join(result.job_folder, "output.glb")))

    def test_sigterm_reports_the_cancellation_and_ends_by_that_signal(self):
        result = self.run_until_ready_then_stop(self.arguments())
        self.assertEqual(result.status, -signal.SIGTERM)
        self.assertEqual(result.types()[-1], "job_cancelled")
        self.assertEqual(os.listdir(result.job_folder), ["prepared.png"])

    def test_the_memory_mode_sets_how_eagerly_memory_is_handed_back(self):
        for mode, chunk, frees in (("efficiency", 4096, True), ("balanced", 8192, True), ("performance", 8192, False)):
            with self.subTest(mode):
                if os.path.exists(self.record):
                    os.remove(self.record)
                self.on_cuda(mode)
                if mode == "performance":
                    self.environment.pop("PYTORCH_CUDA_ALLOC_CONF", None)
                result = self.run_script(self.arguments())
                self.assertFinishedWithModel(result)
                self.assertEqual(result.call("TSR.to")["device"], "cuda")
                self.assertEqual(result.call("renderer.set_chunk_size")["size"], chunk)
                self.assertEqual(bool(result.calls_named("torch.cuda.empty_cache")), frees)
                self.assertEqual([call["seed"] for call in result.calls_named("torch.cuda.manual_seed_all")], [1234])


if __name__ == "__main__":
    unittest.main()
