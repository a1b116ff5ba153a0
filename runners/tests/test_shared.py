"""The shared helpers on their own: the GLB writer, framing the photo, the hub cache and the
memory mode."""

import json
import os
import shutil
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import numpy  # noqa: E402
from PIL import Image  # noqa: E402

from runner_harness import hub_snapshot, touch  # noqa: E402
from sculptory_runner import device, glb, images, weights  # noqa: E402
from sculptory_runner.failures import MissingWeights  # noqa: E402


def parse_glb(data):
    magic, version, length = struct.unpack_from("<III", data)
    json_length, _ = struct.unpack_from("<II", data, 12)
    document = json.loads(data[20:20 + json_length])
    bin_length, _ = struct.unpack_from("<II", data, 20 + json_length)
    return (magic, version, length), document, data[28 + json_length:28 + json_length + bin_length]


class GlbTest(unittest.TestCase):
    def test_a_coloured_triangle_round_trips(self):
        data = glb.glb_bytes([[0, 0, 0], [1, 0, 0], [0, 2, 0]], [[0, 1, 2]], colors=[[255, 0, 0]] * 3)
        (magic, version, length), document, blob = parse_glb(data)
        self.assertEqual((magic, version, length), (0x46546C67, 2, len(data)))
        primitive = document["meshes"][0]["primitives"][0]
        position = document["accessors"][primitive["attributes"]["POSITION"]]
        self.assertEqual((position["count"], position["min"], position["max"]), (3, [0, 0, 0], [1, 2, 0]))
        colour = document["accessors"][primitive["attributes"]["COLOR_0"]]
        view = document["bufferViews"][colour["bufferView"]]
        self.assertEqual(blob[view["byteOffset"]:view["byteOffset"] + 4], bytes([255, 0, 0, 255]))
        indices = document["accessors"][primitive["indices"]]
        view = document["bufferViews"][indices["bufferView"]]
        self.assertEqual(struct.unpack_from("<3I", blob, view["byteOffset"]), (0, 1, 2))

    def test_vertex_colours_in_either_range_become_the_same_bytes(self):
        def first_colour(colors):
            _, document, blob = parse_glb(glb.glb_bytes([[0, 0, 0], [1, 0, 0], [0, 1, 0]], [[0, 1, 2]], colors=colors))
            accessor = document["accessors"][document["meshes"][0]["primitives"][0]["attributes"]["COLOR_0"]]
            offset = document["bufferViews"][accessor["bufferView"]]["byteOffset"]
            return list(blob[offset:offset + 4])

        cases = {
            "floats 0-1": ([[1.0, 0.5, 0.0]] * 3, [255, 128, 0, 255]),
            "bytes 0-255": (numpy.array([[128, 64, 0, 32]] * 3, dtype=numpy.uint8), [128, 64, 0, 32]),
            "whole numbers 0-255": ([[128, 64, 0]] * 3, [128, 64, 0, 255]),
            "floats past 1 are 0-255": ([[128.0, 64.0, 0.0]] * 3, [128, 64, 0, 255]),
        }
        for name, (colors, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(first_colour(colors), expected)

    def test_meshes_that_cannot_be_written_are_refused(self):
        cases = {"empty": ([], []), "index past the end": ([[0, 0, 0]] * 3, [[0, 1, 3]]),
                 "not a number": ([[0, 0, float("nan")], [1, 0, 0], [0, 1, 0]], [[0, 1, 2]])}
        for name, (positions, triangles) in cases.items():
            with self.subTest(name), self.assertRaises(ValueError):
                glb.glb_bytes(positions, triangles)

    def test_the_check_refuses_what_is_not_a_whole_glb(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        good = glb.glb_bytes([[0, 0, 0], [1, 0, 0], [0, 1, 0]], [[0, 1, 2]])
        for name, data in {"text": b"solid cube", "cut short": good[:-8], "empty": b""}.items():
            with self.subTest(name):
                path = touch(os.path.join(folder, name + ".glb"), data)
                with self.assertRaises(ValueError):
                    glb.check_glb(path)
        glb.check_glb(touch(os.path.join(folder, "good.glb"), good))


class ImagesTest(unittest.TestCase):
    def test_the_subject_is_centred_in_a_square_with_its_margin(self):
        photo = Image.new("RGBA", (100, 60), (0, 0, 0, 0))
        photo.paste((10, 200, 10, 255), (10, 10, 50, 30))  # a 40 x 20 subject
        square = images.framed(photo, 0.8)
        self.assertEqual(square.size, (50, 50))
        self.assertEqual(images.subject_box(square), (5, 15, 45, 35))

    def test_an_opaque_photo_is_framed_whole_and_flattening_drops_alpha(self):
        photo = Image.new("RGBA", (30, 10), (0, 0, 255, 255))
        self.assertEqual(images.framed(photo, 1.0).size, (30, 30))
        flat = images.flattened(images.framed(photo, 1.0), (127, 127, 127))
        self.assertEqual((flat.mode, flat.getpixel((0, 0)), flat.getpixel((15, 15))),
                         ("RGB", (127, 127, 127), (0, 0, 255)))


class WeightsTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        self.environ = {"HF_HOME": self.root}

    def test_the_hub_cache_snapshot_is_the_one_refs_main_names(self):
        snapshot = hub_snapshot(os.path.join(self.root, "hub"), "owner/model", ["weights.bin"])
        touch(os.path.join(os.path.dirname(snapshot), "older", "weights.bin"))
        self.assertEqual(weights.hub_snapshot("owner/model", self.environ), snapshot)
        self.assertIsNone(weights.hub_snapshot("owner/other", self.environ))

    def test_the_request_folder_wins_and_a_miss_names_every_place_looked(self):
        explicit = os.path.dirname(touch(os.path.join(self.root, "mine", "weights.bin")))
        hub_snapshot(os.path.join(self.root, "hub"), "owner/model", ["weights.bin"])
        self.assertEqual(weights.find_model_folder("weights.bin", explicit, "owner/model", environ=self.environ),
                         explicit)
        with self.assertRaises(MissingWeights) as raised:
            weights.find_model_folder("other.bin", explicit, "owner/model", environ=self.environ)
        self.assertIn(os.path.join(explicit, "other.bin"), raised.exception.detail)
        self.assertIn("models--owner--model", raised.exception.detail)


class DeviceTest(unittest.TestCase):
    def test_the_memory_mode_comes_from_the_allocator_setting(self):
        cases = {"garbage_collection_threshold:0.6": "efficiency", "garbage_collection_threshold:0.8": "balanced",
                 "expandable_segments:True": "performance", "": "performance"}
        for setting, mode in cases.items():
            with self.subTest(setting):
                self.assertEqual(device.memory_mode({"PYTORCH_CUDA_ALLOC_CONF": setting}), mode)

    def test_the_device_is_the_processor_unless_cuda_is_asked_for(self):
        for value, name in {"cuda": "cuda", "CUDA": "cuda", "cpu": "cpu", "": "cpu", "mps": "cpu"}.items():
            with self.subTest(value):
                self.assertEqual(device.Device.from_environment({"SCULPTORY_DEVICE": value}).name, name)


if __name__ == "__main__":
    unittest.main()
