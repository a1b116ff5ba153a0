"""Stand-in for hy3dpaint/utils/image_super_utils.py (imageSuperNet).

Like upstream's, building it imports RealESRGAN, whose basicsr imports
torchvision.transforms.functional_tensor (so it fails unless torchvision_fix ran first), then
loads config.realesrgan_ckpt_path; calling it upscales one view.
"""

import os

from stub_behaviour import note
from stub_files import need


class imageSuperNet:
    def __init__(self, config):
        from torchvision.transforms.functional_tensor import rgb_to_grayscale  # noqa: F401  (basicsr's import)
        path = config.realesrgan_ckpt_path
        need(os.path.dirname(path) or ".", os.path.basename(path))
        note("imageSuperNet", path=path)

    def __call__(self, image):
        return image
