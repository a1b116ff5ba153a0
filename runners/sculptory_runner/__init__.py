"""What every runner script shares: its command line, the progress protocol, the photo,
the device (CUDA or the processor), the job folder and the model file it leaves there.

A runner script is a thin adapter over one engine's own published Python code. It declares
an `Engine` and hands it to `run_engine`, which does everything around the engine's call.
"""

from . import images, weights
from .engine import Engine, run_engine

__all__ = ["Engine", "run_engine", "images", "weights"]
