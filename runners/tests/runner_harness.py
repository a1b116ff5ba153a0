"""Runs a real runner script as the app does, against the stub of its upstream package.

Each case gets a temporary workspace: a jobs folder, a cut-out photo, a model-hub cache,
and the stub folders (tests/stubs/common and tests/stubs/<engine>) on PYTHONPATH.
"""

import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

RUNNERS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STUBS = os.path.join(RUNNERS, "tests", "stubs")
PYTHON = sys.executable


def cut_out_photo(path, size=48):
    """A red disc on a transparent background."""
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    centre, radius = size / 2, size / 3
    for y in range(size):
        for x in range(size):
            if (x - centre) ** 2 + (y - centre) ** 2 <= radius ** 2:
                image.putpixel((x, y), (200, 30, 30, 255))
    image.save(path)
    return path


def touch(path, content=b"stub weights"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(content)
    return path


def hub_snapshot(hub_root, repo_id, files):
    """Lays out a model-hub cache entry the way the hub's client does; `files` lists names,
    or maps names to their content."""
    folder = os.path.join(hub_root, "models--" + repo_id.replace("/", "--"))
    touch(os.path.join(folder, "refs", "main"), b"0123abcd")
    contents = files if isinstance(files, dict) else dict.fromkeys(files, b"stub weights")
    for name, content in contents.items():
        touch(os.path.join(folder, "snapshots", "0123abcd", name), content)
    return os.path.join(folder, "snapshots", "0123abcd")


# A checkpoint as torch.save writes it: a zip archive (the stand-in of torch.load reads its
# first bytes only).
TORCH_CHECKPOINT = b"PK\x03\x04 stub weights"

# TripoSR's weights: its config with every field of TSR.Config, and the checkpoint.
TRIPOSR_WEIGHTS = {
    "config.yaml": "".join("%s: stub\n" % field for field in (
        "cond_image_size", "image_tokenizer_cls", "image_tokenizer", "tokenizer_cls", "tokenizer", "backbone_cls",
        "backbone", "post_processor_cls", "post_processor", "decoder_cls", "decoder", "renderer_cls",
        "renderer")).encode(),
    "model.ckpt": TORCH_CHECKPOINT,
}


def glb_positions(path):
    """The vertex positions of a GLB's first primitive, rounded to 4 places."""
    with open(path, "rb") as file:
        data = file.read()
    json_length = struct.unpack_from("<I", data, 12)[0]
    document = json.loads(data[20:20 + json_length])
    blob = data[28 + json_length:]
    accessor = document["accessors"][document["meshes"][0]["primitives"][0]["attributes"]["POSITION"]]
    view = document["bufferViews"][accessor["bufferView"]]
    start = view.get("byteOffset", 0) + accessor.get("byteOffset", 0)
    values = struct.unpack_from("<%df" % (3 * accessor["count"]), blob, start)
    return [[round(value, 4) + 0.0 for value in values[i:i + 3]] for i in range(0, len(values), 3)]


def png_header(path, width, height):
    """A PNG whose header claims `width` x `height` pixels, with no picture data."""
    import zlib

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                   + chunk(b"IDAT", zlib.compress(b"")) + chunk(b"IEND", b""))
    return path


class Result:
    def __init__(self, process, stdout, stderr, job_folder, record):
        self.status = process.returncode
        self.stdout = stdout
        self.stderr = stderr
        self.job_folder = job_folder
        self.lines = [line for line in stdout.split("\n") if line]
        self.events = [json.loads(line) for line in self.lines]
        self.calls = []
        if os.path.exists(record):
            with open(record, encoding="utf-8") as file:
                self.calls = [json.loads(line) for line in file if line.strip()]

    def types(self):
        return [event["type"] for event in self.events]

    def of_type(self, kind):
        return [event for event in self.events if event["type"] == kind]

    def calls_named(self, name):
        return [call for call in self.calls if call["call"] == name]

    def call(self, name):
        calls = self.calls_named(name)
        assert len(calls) == 1, (name, self.calls)
        return calls[0]

    def stages(self):
        return [event["stage"] for event in self.of_type("stage_started")]


class RunnerCase(unittest.TestCase):
    """A temporary machine for one runner script."""

    script = None   # e.g. "triposr_generate.py"
    stub = None     # the engine's stub folder under tests/stubs

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="runner-test-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.jobs = os.path.join(self.root, "Workspace", "Jobs")
        self.job_id = "job-20260101-120000-abcd"
        os.makedirs(os.path.join(self.jobs, self.job_id))
        self.photo = cut_out_photo(os.path.join(self.jobs, self.job_id, "prepared.png"))
        self.models = os.path.join(self.root, "Workspace", "Models")
        self.hf_home = os.path.join(self.root, "Workspace", "HFCache")
        self.hub = os.path.join(self.hf_home, "hub")
        self.record = os.path.join(self.root, "calls.jsonl")
        self.environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.root,
            "PYTHONPATH": os.pathsep.join(
                [os.path.join(STUBS, "common")] + ([os.path.join(STUBS, self.stub)] if self.stub else [])),
            "PYTHONUNBUFFERED": "1",
            "PYTHONDONTWRITEBYTECODE": "1",
            "HF_HOME": self.hf_home,
            "HUGGINGFACE_HUB_CACHE": self.hub,
            "SCULPTORY_WORKSPACE": os.path.join(self.root, "Workspace"),
            "SCULPTORY_DEVICE": "cpu",
            "CUDA_VISIBLE_DEVICES": "",
            "STUB_RECORD": self.record,
        }

    def on_cuda(self, memory_mode="balanced"):
        self.environment.update({"SCULPTORY_DEVICE": "cuda", "STUB_TORCH_CUDA": "1"})
        self.environment.pop("CUDA_VISIBLE_DEVICES", None)
        threshold = {"efficiency": "0.6", "balanced": "0.8"}.get(memory_mode)
        if threshold:
            self.environment["PYTORCH_CUDA_ALLOC_CONF"] = "garbage_collection_threshold:" + threshold

    def common_arguments(self, image=None):
        return ["--image", image or self.photo, "--output", self.jobs, "--job-id", self.job_id, "--seed", "1234"]

    def start(self, arguments, script=None):
        return subprocess.Popen([PYTHON, os.path.join(RUNNERS, script or self.script)] + arguments,
                                env=self.environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, start_new_session=True)

    def run_script(self, arguments, script=None, timeout=60):
        process = self.start(arguments, script)
        stdout, stderr = process.communicate(timeout=timeout)
        return Result(process, stdout, stderr, os.path.join(self.jobs, self.job_id), self.record)

    def run_until_ready_then_stop(self, arguments, timeout=60):
        """Starts the script with its stub hanging in the heavy step, then sends SIGTERM."""
        ready = os.path.join(self.root, "ready")
        self.environment.update({"STUB_FAIL": "hang", "STUB_READY": ready})
        process = self.start(arguments)
        deadline = time.monotonic() + timeout
        while not os.path.exists(ready):
            if process.poll() is not None or time.monotonic() > deadline:
                process.kill()
                self.fail("the stub never reached its heavy step: %s" % process.communicate()[1])
            time.sleep(0.02)
        process.send_signal(signal.SIGTERM)
        stdout, stderr = process.communicate(timeout=timeout)
        return Result(process, stdout, stderr, os.path.join(self.jobs, self.job_id), self.record)

    # --- assertions shared by the engines' tests ----------------------------------------------

    def assertFinishedWithModel(self, result):
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.types()[0], "job_started")
        self.assertEqual(result.events[0]["job_id"], self.job_id)
        self.assertEqual(result.types()[-1], "job_finished")
        output = os.path.join(result.job_folder, "output.glb")
        self.assertEqual(result.of_type("artifact"), [{"type": "artifact", "kind": "glb", "path": output}])
        with open(output, "rb") as file:
            self.assertEqual(file.read(4), b"glTF")
        self.assertEqual([name for name in os.listdir(result.job_folder) if name.startswith(".partial")], [])
        percents = [event["percent"] for event in result.of_type("progress")]
        self.assertEqual(percents, sorted(percents), "overall progress only moves forward")
        self.assertEqual(result.of_type("error"), [])
        # Every stage starts with its progress line, so the app's bar moves with the stages.
        for index, event in enumerate(result.events):
            if event["type"] == "stage_started":
                following = result.events[index + 1] if index + 1 < len(result.events) else {}
                self.assertEqual((following.get("type"), following.get("stage"), following.get("stage_percent")),
                                 ("progress", event["stage"], 0), "stage %s has no progress line" % event["stage"])
        return output

    def assertFailedWith(self, result, sentence, status, detail):
        self.assertEqual(result.status, status, result.stderr)
        self.assertEqual(result.of_type("error"), [{"type": "error", "message": sentence, "recoverable": False}])
        self.assertNotIn("job_finished", result.types())
        self.assertIn(detail, result.stderr)
        self.assertFalse(os.path.exists(os.path.join(result.job_folder, "output.glb")))
