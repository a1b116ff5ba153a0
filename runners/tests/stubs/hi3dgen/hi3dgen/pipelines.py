"""Stand-in for Stable3DGen's Hi3DGen pipeline.

Follows hi3dgen/pipelines/hi3dgen.py (Hi3DGenPipeline): from_pretrained(path) of a folder with
pipeline.json; preprocess_image(input, resolution) as upstream's: a photo with transparency
is cropped to its subject (alpha above 80 %) with a fifth more room, padded to a transparent
square, resized to `resolution` and premultiplied by its alpha; an opaque photo would first
need the BiRefNet background remover from the hub. run(image, num_samples, seed,
sparse_structure_sampler_params, slat_sampler_params, formats, preprocess_image) returns
{"mesh": [...]}, each with to_trimesh(transform_pose).
"""

import numpy
import trimesh
from PIL import Image

from stub_behaviour import heavy_step, image_size, note
from stub_files import need
from stub_hub import snapshot


class _GeneratedMesh:
    def to_trimesh(self, transform_pose=False):
        note("to_trimesh", transform_pose=transform_pose)
        return trimesh.tetrahedron()


class Hi3DGenPipeline:
    @classmethod
    def from_pretrained(cls, path):
        need(path, "pipeline.json")
        note("Hi3DGen.from_pretrained", path=path)
        return cls()

    def cuda(self):
        note("Hi3DGen.cuda")
        return self

    def preprocess_image(self, input, resolution=518):
        if input.mode != "RGBA" or numpy.all(numpy.array(input)[:, :, -1] == 255):
            snapshot("ZhengPeng7/BiRefNet", "config.json")  # upstream's remover, by hub id
        output = input
        alpha = numpy.array(output)[:, :, 3]
        box = numpy.argwhere(alpha > 0.8 * 255)
        if len(box) == 0:
            return input.convert("RGB")
        left, top, right, bottom = box[:, 1].min(), box[:, 0].min(), box[:, 1].max(), box[:, 0].max()
        centre = (left + right) / 2, (top + bottom) / 2
        size = int(max(right - left, bottom - top) * 1.2)
        crop = (max(0, int(centre[0] - size // 2)), max(0, int(centre[1] - size // 2)),
                min(output.width, int(centre[0] + size // 2)), min(output.height, int(centre[1] + size // 2)))
        output = output.crop(crop)
        side = max(output.size)
        padded = Image.new("RGBA", (side, side), (0, 0, 0, 0))
        padded.paste(output, ((side - output.width) // 2, (side - output.height) // 2))
        padded = padded.resize((resolution, resolution), Image.Resampling.LANCZOS)
        pixels = numpy.array(padded).astype(numpy.float32) / 255
        pixels = numpy.dstack((pixels[:, :, :3] * pixels[:, :, 3:4], pixels[:, :, 3]))
        return Image.fromarray((pixels * 255).astype(numpy.uint8))

    def run(self, image, seed, formats, preprocess_image, sparse_structure_sampler_params, slat_sampler_params,
            num_samples=1):
        if preprocess_image:
            image = self.preprocess_image(image)
        note("Hi3DGen.run", seed=seed, formats=formats, steps=sparse_structure_sampler_params["steps"],
             size=image_size(image))
        heavy_step("Hi3DGen.run")
        return {"mesh": [_GeneratedMesh()]}
