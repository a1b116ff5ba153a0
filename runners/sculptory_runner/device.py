"""Where the engine computes: CUDA on an NVIDIA card, or the processor.

The app chooses and says so in SCULPTORY_DEVICE ("cuda" or "cpu"). On CUDA it also passes
the memory mode through PyTorch's allocator setting: a garbage-collection threshold of 0.6
for "efficiency", 0.8 for "balanced", none for "performance".

PyTorch is imported here and nowhere else in the shared code, on first use, so that the
checks before it (arguments, photo, weights) answer quickly and tests can stand a small
stand-in of it on the path.
"""

import contextlib
import gc
import importlib
import os
import random
import re

from .failures import CudaUnavailable, NeedsCuda

EFFICIENCY, BALANCED, PERFORMANCE = "efficiency", "balanced", "performance"


def memory_mode(environ):
    match = re.search(r"garbage_collection_threshold:([0-9.]+)", environ.get("PYTORCH_CUDA_ALLOC_CONF", ""))
    if not match:
        return PERFORMANCE
    try:
        threshold = float(match.group(1))
    except ValueError:
        return PERFORMANCE
    return EFFICIENCY if threshold <= 0.6 else BALANCED


class Device:
    def __init__(self, name, mode=PERFORMANCE):
        assert name in ("cuda", "cpu"), name
        self.name = name
        self.memory_mode = mode
        self._torch = None

    @classmethod
    def from_environment(cls, environ):
        requested = environ.get("SCULPTORY_DEVICE", "").strip().lower()
        name = "cuda" if requested == "cuda" else "cpu"
        return cls(name, memory_mode(environ) if name == "cuda" else PERFORMANCE)

    @property
    def is_cuda(self):
        return self.name == "cuda"

    @property
    def torch(self):
        if self._torch is None:
            self._torch = importlib.import_module("torch")
        return self._torch

    def check(self, needs_cuda):
        """Fails the run before any model loads when the device cannot do the work."""
        if self.is_cuda:
            if not self.torch.cuda.is_available():
                raise CudaUnavailable("torch.cuda.is_available() is false (torch %s)"
                                      % getattr(self.torch, "__version__", "unknown"))
        elif needs_cuda:
            raise NeedsCuda("the device is the processor")

    def seed_everything(self, seed):
        random.seed(seed)
        try:
            numpy = importlib.import_module("numpy")
            numpy.random.seed(seed)
        except ImportError:
            pass
        self.torch.manual_seed(seed)
        if self.is_cuda:
            self.torch.cuda.manual_seed_all(seed)

    def generator(self, seed):
        return self.torch.Generator(device=self.name).manual_seed(seed)

    def autocast(self, dtype):
        """Mixed precision at `dtype` on CUDA, as the engines' own scripts run; nothing on the
        processor."""
        if self.is_cuda:
            return self.torch.autocast(device_type="cuda", dtype=dtype)
        return contextlib.nullcontext()

    def half_or_full(self):
        """float16 where the card computes it quickly; float32 on the processor."""
        return self.torch.float16 if self.is_cuda else self.torch.float32

    @property
    def saves_memory(self):
        return self.memory_mode == EFFICIENCY

    def between_stages(self):
        """Hands memory the last stage no longer needs back, unless the user asked for speed."""
        if self.memory_mode == PERFORMANCE:
            return
        gc.collect()
        if self.is_cuda and self._torch is not None:
            self._torch.cuda.empty_cache()


def is_out_of_memory(exception):
    if isinstance(exception, MemoryError):
        return True
    if type(exception).__name__ == "OutOfMemoryError":
        return True
    text = str(exception).lower()
    return isinstance(exception, RuntimeError) and ("out of memory" in text or "cannot allocate" in text)


def apply_offline_defaults(environ=os.environ):
    """Engines never download at run time: the app installs every file they read."""
    environ.setdefault("HF_HUB_OFFLINE", "1")
    environ.setdefault("TRANSFORMERS_OFFLINE", "1")
