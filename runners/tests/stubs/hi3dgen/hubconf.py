"""Stand-in for StableNormal's hub entry points (hubconf.py, StableNormal_turbo), loaded
with torch.hub.load(folder, "StableNormal_turbo", source="local").

Like upstream, StableNormal_turbo loads the YOSO pipeline (a diffusers folder) from
"<local_cache_dir>/<yoso_version>", or from the hub id "Stable-X/<yoso_version>" without a
local_cache_dir. The predictor it returns is called with the photo and gives a normal map of
the photo's size when match_input_resolution is set; the photo it was given is noted.
"""

import os

from PIL import Image

from stub_behaviour import image_size, note
from stub_files import need


def StableNormal_turbo(local_cache_dir=None, device="cuda:0", yoso_version="yoso-normal-v0-3"):
    yoso_weight_path = os.path.join(local_cache_dir if local_cache_dir else "Stable-X", yoso_version)
    need(yoso_weight_path, "model_index.json")
    note("StableNormal_turbo", yoso_version=yoso_version, folder=yoso_weight_path)

    def predict(img, resolution=1024, match_input_resolution=True, data_type="indoor", num_inference_steps=None):
        note("normal_predictor", resolution=resolution, data_type=data_type, mode=img.mode, size=image_size(img))
        size = img.size if match_input_resolution else (resolution, resolution)
        return Image.new("RGB", size, (128, 128, 255))

    return predict
