"""Stand-in for TripoSG's pipeline.

Follows triposg/pipelines/pipeline_triposg.py (TripoSGPipeline): from_pretrained(folder) of a
diffusers folder (model_index.json), .to(device, dtype), called with image, generator,
num_inference_steps and guidance_scale; `.samples[0]` is (vertices, faces). Its DINOv2
feature extractor converts what it is given to RGB, dropping any alpha, which is why
upstream's scripts/image_process.prepare_image hands it the subject flattened on white; the
photo's mode and corner colour are noted.
"""

from types import SimpleNamespace

from stub_behaviour import heavy_step, image_size, note
from stub_files import need


class TripoSGPipeline:
    @classmethod
    def from_pretrained(cls, folder):
        need(folder, "model_index.json")
        note("TripoSGPipeline.from_pretrained", folder=folder)
        return cls()

    def to(self, device, dtype=None):
        note("TripoSGPipeline.to", device=device, dtype=dtype)
        self.device = device
        return self

    def __call__(self, image, generator, num_inference_steps=50, guidance_scale=7.0):
        note("TripoSGPipeline.__call__", steps=num_inference_steps, seed=generator.seed, mode=image.mode,
             size=image_size(image), corner=list(image.getpixel((0, 0))))
        heavy_step("TripoSGPipeline.__call__")
        vertices = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
        faces = [[0, 2, 1], [0, 1, 3], [0, 3, 2], [1, 2, 3]]
        return SimpleNamespace(samples=[(vertices, faces)])
