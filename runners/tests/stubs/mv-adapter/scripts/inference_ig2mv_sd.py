"""Stand-in for MV-Adapter's sd image-and-geometry script."""

from ._ig2mv import stand_in

prepare_pipeline, run_pipeline = stand_in("sd")
