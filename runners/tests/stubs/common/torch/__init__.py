"""A stand-in for PyTorch: the few calls the runners and the engine stubs make.

STUB_TORCH_CUDA=1 makes CUDA look available. Calls are noted in STUB_RECORD (see
stub_behaviour) so tests can see what the runner asked for. `load` reads a checkpoint as
torch.load reads one saved by torch.save (a zip archive): anything else, a YAML file
say, fails as it does there. `autocast` keeps the precision it sets while its block runs, so
an engine stub can tell the precision it computes in.
"""

import contextlib
import os
import pickle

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


_autocast_dtypes = []


@contextlib.contextmanager
def autocast(device_type, dtype=None, enabled=True):
    note("torch.autocast", device_type=device_type, dtype=dtype, enabled=enabled)
    _autocast_dtypes.append(dtype if enabled else None)
    try:
        yield
    finally:
        _autocast_dtypes.pop()


def autocast_dtype():
    """The precision of the innermost autocast block around the caller; None outside one."""
    return _autocast_dtypes[-1] if _autocast_dtypes else None


# torch.save writes a zip archive; torch.load knows it by the archive's first bytes.
CHECKPOINT_MAGIC = b"PK\x03\x04"


def load(f, map_location=None, weights_only=None):
    with open(f, "rb") as stream:
        head = stream.read(len(CHECKPOINT_MAGIC))
    if head != CHECKPOINT_MAGIC:
        raise pickle.UnpicklingError("invalid load key, %r." % head[:1].decode("latin-1"))
    note("torch.load", path=os.fspath(f))
    return {}
