"""Stand-in for MV-Adapter's sdxl image-and-geometry script."""

from ._ig2mv import stand_in

prepare_pipeline, run_pipeline = stand_in("sdxl")
