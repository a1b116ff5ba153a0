"""The failures a runner reports itself: one sentence for the user (the error event), one
line of detail on standard error for the log, and an exit status of its own.

The detail lines carry the words the app's engine runner looks for in standard error, so a
log read on its own points at the same cause as the sentence.
"""


class RunnerFailure(Exception):
    exit_status = 1
    sentence = "The engine stopped unexpectedly. The logs below have the details."
    detail_prefix = "error"

    def __init__(self, detail):
        super().__init__(detail)
        self.detail = detail

    def detail_line(self):
        return "%s: %s" % (self.detail_prefix, self.detail)


class BadArguments(RunnerFailure):
    exit_status = 2
    sentence = ("The engine was started with settings it doesn't understand. "
                "Reinstall it in Settings, then try again.")
    detail_prefix = "error: bad command line"


class MissingWeights(RunnerFailure):
    exit_status = 3
    sentence = ("Some of this model's files aren't fully installed yet. "
                "Open Settings, reinstall this model, then try again.")
    detail_prefix = "error: model files not cached locally"


class BadInputImage(RunnerFailure):
    exit_status = 4
    sentence = "The input image couldn't be read. Go back to the editor and re-add your photo."
    detail_prefix = "error: input image not found or unreadable"


class CudaUnavailable(RunnerFailure):
    exit_status = 5
    sentence = ("This engine is set to run on the NVIDIA graphics card, but CUDA isn't available to it. "
                "Check that the NVIDIA driver is loaded, or reinstall the engine in Settings, then try again.")
    detail_prefix = "error: CUDA was asked for but is not available"


class NeedsCuda(RunnerFailure):
    exit_status = 5
    sentence = ("This engine needs an NVIDIA graphics card with CUDA, and this computer has none it can use. "
                "Pick another engine in the editor.")
    detail_prefix = "error: this engine runs only on CUDA"


class OutOfMemory(RunnerFailure):
    exit_status = 6
    sentence = ("This computer ran low on memory during this run. "
                "Close other apps, or pick a lighter preset in the editor, and try again.")
    detail_prefix = "error: out of memory"


class Cancelled(BaseException):
    """Raised in the engine's thread when the app stops the run (SIGTERM).

    A BaseException, so that the engine's own `except Exception` blocks let it through."""
