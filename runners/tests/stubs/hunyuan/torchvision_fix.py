"""Stand-in for Hunyuan3D 2.1's torchvision_fix.py (the checkout's root).

Like upstream's, apply_fix prints what it does on standard output and, when
torchvision.transforms.functional_tensor is gone (torchvision 0.17 and later), puts a module
under that name that hands out torchvision.transforms.functional's functions, so that
basicsr, which RealESRGAN imports, loads again. Upstream's demo.py and gradio_app.py apply it
before the painter loads.
"""

import sys

from stub_behaviour import note


def apply_fix():
    import torchvision
    print("Torchvision version: %s" % torchvision.__version__)
    note("torchvision_fix.apply_fix")
    try:
        import torchvision.transforms.functional_tensor  # noqa: F401
    except ImportError:
        import torchvision.transforms.functional as functional
        sys.modules["torchvision.transforms.functional_tensor"] = functional
        print("Applied compatibility fix: created functional_tensor mock module")
    return True
