"""Stand-in for TripoSR's tsr.system: loads like the real model and returns a tetrahedron.

Follows tsr/system.py (TSR): from_pretrained(folder, config_name, weight_name) reads the
config with OmegaConf.load into TSR.Config, whose fields are all required, and the weights
with torch.load; the model is called with a list of images and device; extract_mesh
(scene_codes, has_vertex_color, resolution, threshold) returns trimesh meshes in TripoSR's own
axes; run.py sets renderer.set_chunk_size. The photo it is called with is noted (mode, size,
corner colour) so tests see how the runner prepared it.
"""

import os

import torch
import trimesh
from stub_behaviour import heavy_step, image_size, note

# TSR.Config's fields: a config that lacks one does not load.
CONFIG_FIELDS = ("cond_image_size", "image_tokenizer_cls", "image_tokenizer", "tokenizer_cls", "tokenizer",
                 "backbone_cls", "backbone", "post_processor_cls", "post_processor", "decoder_cls", "decoder",
                 "renderer_cls", "renderer")


def _load_config(path):
    """The top-level keys of a YAML mapping, as OmegaConf.load reads it."""
    with open(path, "rb") as stream:
        data = stream.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        raise ValueError("%s is not a YAML document: it is not text" % path)
    keys = set()
    for line in text.splitlines():
        if not line.strip() or line.lstrip().startswith("#") or line[0] in " \t-":
            continue
        if ":" not in line:
            raise ValueError("%s is not a YAML mapping: %r" % (path, line))
        keys.add(line.split(":", 1)[0].strip())
    missing = [field for field in CONFIG_FIELDS if field not in keys]
    if missing:
        raise ValueError("Missing mandatory value: %s (in %s)" % (missing[0], path))


class _Renderer:
    def set_chunk_size(self, size):
        note("renderer.set_chunk_size", size=size)


class TSR:
    def __init__(self):
        self.renderer = _Renderer()

    @classmethod
    def from_pretrained(cls, pretrained_model_name_or_path, config_name, weight_name):
        config_path = os.path.join(pretrained_model_name_or_path, config_name)
        weight_path = os.path.join(pretrained_model_name_or_path, weight_name)
        _load_config(config_path)
        torch.load(weight_path, map_location="cpu")
        note("TSR.from_pretrained", folder=pretrained_model_name_or_path)
        return cls()

    def to(self, device):
        note("TSR.to", device=device)
        return self

    def __call__(self, images, device):
        note("TSR.__call__", device=device, count=len(images), mode=images[0].mode, size=image_size(images[0]),
             corner=list(images[0].getpixel((0, 0))))
        heavy_step("TSR.__call__")
        return ["scene code"]

    def extract_mesh(self, scene_codes, has_vertex_color, resolution=256, threshold=25.0):
        note("TSR.extract_mesh", has_vertex_color=has_vertex_color, resolution=resolution)
        return [trimesh.tetrahedron()]
