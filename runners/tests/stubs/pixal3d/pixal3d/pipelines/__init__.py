"""Stand-in for Pixal3D's pipeline loader.

Follows pixal3d/pipelines/pixal3d_image_to_3d.py (Pixal3DImageTo3DPipeline.from_pretrained):
the folder's pipeline.json is read, then the background remover it names is loaded by hub
repository id unless rembg_model_name is None; by default that is a gated model, so offline
and without it in the cache the load fails. preprocess_image uses a photo's own alpha when
it has transparency.
"""

from stub_behaviour import note
from stub_files import need
from stub_hub import snapshot

DEFAULT_BACKGROUND_REMOVER = "briaai/RMBG-2.0"


class Pixal3DImageTo3DPipeline:
    @classmethod
    def from_pretrained(cls, path, config_file="pipeline.json", rembg_model_name=...):
        need(path, config_file)
        if rembg_model_name is not None:
            name = DEFAULT_BACKGROUND_REMOVER if rembg_model_name is ... else rembg_model_name
            snapshot(name, "config.json")
        note("Pixal3D.from_pretrained", background_remover=None if rembg_model_name is None else repr(rembg_model_name))
        return cls()
