"""The progress protocol: one JSON object per line on the standard output the app reads.

The engine's own code prints whatever it likes; so that none of it can split or garble a
protocol line, the reporter keeps the real standard output for itself and points file
descriptor 1 at standard error, where the app logs text as "[stderr]" lines.
"""

import json
import os
import sys

STAGES = (
    "validating_input",
    "preparing_image",
    "loading_model",
    "generating_structure",
    "generating_mesh",
    "baking_textures",
    "exporting_glb",
    "exporting_usdz",
    "finished",
)

ARTIFACT_KINDS = ("glb", "usdz", "obj", "stl", "preview", "prepared", "step", "step_points")


class Reporter:
    """Writes protocol events, each a whole line, flushed at once."""

    def __init__(self, channel):
        self._channel = channel
        self._writing = False
        self._interrupt = None

    @classmethod
    def taking_standard_output(cls):
        sys.stdout.flush()
        channel = os.fdopen(os.dup(1), "w", encoding="utf-8", buffering=1)
        os.dup2(2, 1)
        return cls(channel)

    # --- interruption -------------------------------------------------------------------
    # A signal handler that would raise in the middle of a line waits until the line is out.

    @property
    def writing(self):
        return self._writing

    def defer(self, exception):
        self._interrupt = exception

    # --- events -------------------------------------------------------------------------

    def emit(self, event):
        line = json.dumps(event, sort_keys=True, ensure_ascii=False) + "\n"
        self._writing = True
        try:
            self._channel.write(line)
            self._channel.flush()
        except (OSError, ValueError):
            pass  # the app has gone; nothing is left to tell
        finally:
            self._writing = False
        pending, self._interrupt = self._interrupt, None
        if pending is not None:
            raise pending

    def job_started(self, job_id):
        self.emit({"type": "job_started", "job_id": job_id})

    def stage(self, stage, message):
        assert stage in STAGES, stage
        self.emit({"type": "stage_started", "stage": stage, "message": message})

    def progress(self, stage, percent, stage_percent, message=""):
        assert stage in STAGES, stage
        self.emit({"type": "progress", "stage": stage, "percent": int(percent),
                   "stage_percent": int(stage_percent), "message": message})

    def artifact(self, kind, path):
        assert kind in ARTIFACT_KINDS, kind
        self.emit({"type": "artifact", "kind": kind, "path": path})

    def log(self, message):
        self.emit({"type": "log", "message": message})

    def job_finished(self, seconds):
        self.emit({"type": "job_finished", "duration_seconds": round(seconds, 1)})

    def error(self, message):
        self.emit({"type": "error", "message": message, "recoverable": False})

    def cancelled(self):
        self.emit({"type": "job_cancelled"})
