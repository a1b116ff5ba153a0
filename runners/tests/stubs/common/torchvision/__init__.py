"""A stand-in for torchvision as the engine packs pin it (0.20): transforms.functional is
there, the old transforms.functional_tensor module is not."""

__version__ = "0.20.1-stub"
