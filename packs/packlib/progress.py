"""Progress of a long step, as plain lines for a person or as JSON lines for the application.

The JSON form is one object per line on standard output:
  {"type": "progress", "fraction": 0.42, "message": "Downloading torch"}
  {"type": "finished", "archive": "...", "sha256": "...", "record": "..."}
  {"type": "error", "message": "..."}
"""
import json
import sys
import time


class Progress:
    # A report goes out at most this often, unless the step or its text changed.
    MIN_INTERVAL = 0.25

    def __init__(self, as_json=False, stream=None):
        self.as_json = as_json
        self.stream = stream or sys.stdout
        self._last_time = 0.0
        self._last_message = None

    def report(self, fraction, message):
        fraction = min(max(float(fraction), 0.0), 1.0)
        now = time.monotonic()
        if message == self._last_message and now - self._last_time < self.MIN_INTERVAL:
            return
        self._last_time = now
        self._last_message = message
        if self.as_json:
            self._emit({"type": "progress", "fraction": round(fraction, 4), "message": message})
        else:
            self.stream.write("[%3d%%] %s\n" % (int(fraction * 100), message))
            self.stream.flush()

    def finished(self, **fields):
        if self.as_json:
            self._emit(dict(type="finished", **fields))
        else:
            for key, value in fields.items():
                self.stream.write("%s: %s\n" % (key, value))
            self.stream.flush()

    def error(self, message):
        if self.as_json:
            self._emit({"type": "error", "message": message})
        else:
            sys.stderr.write("error: %s\n" % message)
            sys.stderr.flush()

    def _emit(self, event):
        self.stream.write(json.dumps(event, sort_keys=True) + "\n")
        self.stream.flush()


class Span:
    """A share of the whole progress: fractions reported inside it map onto [start, end]."""

    def __init__(self, progress, start, end):
        self.progress = progress
        self.start = start
        self.end = end

    def report(self, fraction, message):
        self.progress.report(self.start + (self.end - self.start) * fraction, message)
