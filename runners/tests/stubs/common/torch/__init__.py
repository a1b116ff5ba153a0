"""A stand-in for PyTorch: the few calls the runners and the engine stubs make.

STUB_TORCH_CUDA=1 makes CUDA look available. Calls are noted in STUB_RECORD (see
stub_behaviour) so tests can see what the runner asked for.
"""

import contextlib
import os

from stub_behaviour import note
from . import hub  # noqa: F401

__version__ = "0.0-stub"

float16, float32, bfloat16 = "float16", "float32", "bfloat16"


class _Cuda:
    class OutOfMemoryError(RuntimeError):
        pass

    @staticmethod
    def is_available():
        return os.environ.get("STUB_TORCH_CUDA") == "1"

    @staticmethod
    def manual_seed_all(seed):
        note("torch.cuda.manual_seed_all", seed=seed)

    @staticmethod
    def empty_cache():
        note("torch.cuda.empty_cache")


cuda = _Cuda()


def manual_seed(seed):
    note("torch.manual_seed", seed=seed)


class Generator:
    def __init__(self, device="cpu"):
        self.device = device
        self.seed = None

    def manual_seed(self, seed):
        self.seed = seed
        return self


@contextlib.contextmanager
def no_grad():
    yield


@contextlib.contextmanager
def autocast(device_type, dtype=None, enabled=True):
    note("torch.autocast", device_type=device_type, dtype=dtype, enabled=enabled)
    yield
