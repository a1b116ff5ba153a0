"""The frame around one engine run: arguments, checks, stages, the model file and the end.

A run ends in one of four ways:
  finished   the model is "<output>/<job id>/output.glb", reported as a glb artifact, then
             job_finished; exit status 0
  a failure  the runner knows (bad photo, missing weights, no CUDA, out of memory, bad
             command line): one error event with a sentence for the user, one detail line
             on standard error, the failure's own exit status
  a crash    anything else: Python's traceback on standard error and exit status 1; the app
             reads the traceback's last line to explain it
  stopped    SIGTERM from the app: job_cancelled, then the process ends by that signal

"--check" (alone; any other argument is ignored) asks only whether the pack can run the
engine: the engine's own modules import and its pipeline class loads, without weights. It
prints nothing on standard output and exits 0, or names the failure in one sentence on
standard error and exits 1.
"""

import importlib
import os
import shutil
import signal
import sys
import time
import traceback

from . import images
from .arguments import make_parser
from .device import Device, apply_offline_defaults, is_out_of_memory
from .failures import Cancelled, OutOfMemory, RunnerFailure
from .glb import check_glb, glb_bytes
from .protocol import Reporter

OUTPUT_NAME = "output.glb"


class Engine:
    """One engine's adapter. Subclasses set the class attributes and write `generate`."""

    script = ""               # the runner's file name, for messages
    title = ""                # the engine's name as the user knows it
    needs_cuda = False        # True when the upstream code cannot run on the processor
    takes_views = False       # whether the command line carries "--view" images
    model_folder = None       # "always", "optional" or None: how "--model-folder" comes
    checkout_variables = ()   # developer variables naming source checkouts to import from
    pipeline_class = ("", "")  # (module, class) of the upstream entry point "--check" loads

    def prepare_imports(self, environ):
        """Puts the engine's own code on the module path (a run and "--check" alike)."""
        for name in reversed(self.checkout_variables):
            folder = environ.get(name, "")
            if folder and folder not in sys.path:
                sys.path.insert(0, folder)

    def add_arguments(self, parser):
        """Adds the engine's own arguments to the common ones."""

    def check_weights(self, run):
        """Finds the weights (raising MissingWeights) before the device and the model load."""

    def generate(self, run):
        """Runs the upstream code and publishes the model with `run.export_mesh` or friends."""
        raise NotImplementedError


class Run:
    """What an engine's `generate` works with."""

    def __init__(self, engine, args, device, reporter):
        self.engine = engine
        self.args = args
        self.device = device
        self.reporter = reporter
        self.job_folder = os.path.join(os.path.abspath(args.output), args.job_id)
        self.image = None      # the prepared photo, RGBA
        self.views = []        # extra views, RGBA
        self.weights = None    # what `check_weights` found
        self.published = None  # the output's path once written
        self._temporaries = []
        self._stages = 0

    # --- progress -----------------------------------------------------------------------

    def stage(self, stage, message, percent):
        """Starts a stage at `percent` of the whole run."""
        if self._stages:
            self.device.between_stages()
        self._stages += 1
        self.reporter.stage(stage, message)
        self.reporter.progress(stage, percent, 0, message)

    def progress(self, stage, percent, stage_percent, message=""):
        self.reporter.progress(stage, percent, stage_percent, message)

    def log(self, message):
        self.reporter.log(message)

    def paint_or_keep_shape(self, paint, *arguments):
        """Runs `paint(*arguments)`, the optional texture stage after a finished shape, and
        returns its model path; when it cannot run or fails, logs why and returns None so that
        the shape becomes the result instead of being lost with the paint."""
        try:
            return paint(*arguments)
        except Exception as problem:
            detail = "%s: %s" % (type(problem).__name__, problem)
            reason = "it ran out of memory (%s)" % detail if is_out_of_memory(problem) else detail
            # Said through the protocol only, never on standard error as well: the app reads
            # the two streams apart, so a line there can reach it after job_finished.
            self.log("Texture painting failed (%s); the shape is kept without texture." % reason)
            self.device.between_stages()
            return None

    # --- files --------------------------------------------------------------------------

    def temporary_path(self, name):
        """A path in the job folder for an in-between file, removed when the run ends."""
        path = os.path.join(self.job_folder, ".partial-" + name)
        self._temporaries.append(path)
        return path

    def temporary_folder(self, name):
        """A folder in the job folder for an engine's in-between files, removed at the end."""
        path = self.temporary_path(name)
        os.makedirs(path, exist_ok=True)
        return path

    def save_image(self, image, name):
        path = self.temporary_path(name)
        image.save(path, format="PNG")
        return path

    def publish_model(self, path):
        """Makes a finished GLB the job's output (a rename in the job folder) and reports it."""
        try:
            check_glb(path)
        except (OSError, ValueError) as problem:
            raise RuntimeError("the engine's model file is not usable: %s" % problem)
        target = os.path.join(self.job_folder, OUTPUT_NAME)
        os.replace(path, target)
        self.published = target
        self.reporter.artifact("glb", target)
        return target

    def export_mesh(self, mesh, **options):
        """Exports a mesh object of the engine's mesh library (`mesh.export(path, file_type=...)`)."""
        path = self.temporary_path(OUTPUT_NAME)
        mesh.export(path, file_type="glb", **options)
        return self.publish_model(path)

    @staticmethod
    def write_glb(path, positions, triangles, colors=None):
        """Writes a mesh given as arrays (positions, triangle indices, optional colours)."""
        with open(path, "wb") as file:
            file.write(glb_bytes(positions, triangles, colors))
        return path

    def write_mesh_arrays(self, positions, triangles, colors=None):
        """Publishes a mesh given as arrays."""
        return self.publish_model(self.write_glb(self.temporary_path(OUTPUT_NAME), positions, triangles, colors))

    def cleanup(self):
        for path in self._temporaries:
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            elif os.path.lexists(path):
                try:
                    os.remove(path)
                except OSError:
                    pass


CHECK_OPTION = "--check"
CHECK_FAILED = 1


def check_engine(engine, environ=os.environ):
    """Imports the engine's pipeline class as a run would; returns the exit status."""
    # Whatever the engine's modules print while they import goes to standard error, so
    # standard output stays empty as the pack check expects.
    sys.stdout.flush()
    os.dup2(2, 1)
    apply_offline_defaults(environ)
    engine.prepare_imports(environ)
    module_name, class_name = engine.pipeline_class
    try:
        module = importlib.import_module(module_name)
        getattr(module, class_name)
    except Exception as problem:  # an import fails in many ways: missing module, library, symbol
        print(_one_sentence(problem), file=sys.stderr, flush=True)
        return CHECK_FAILED
    return 0


def _one_sentence(problem):
    lines = str(problem).strip().splitlines()
    return lines[0] if lines else type(problem).__name__


def _catch_sigterm(reporter):
    def stop(signum, frame):
        if reporter.writing:
            reporter.defer(Cancelled())
        else:
            raise Cancelled()

    signal.signal(signal.SIGTERM, stop)


def _let_sigterm_kill():
    signal.signal(signal.SIGTERM, signal.SIG_DFL)


def _end_by_sigterm():
    sys.stderr.flush()
    os.kill(os.getpid(), signal.SIGTERM)
    return 128 + signal.SIGTERM  # only reached if the signal is blocked


def run_engine(engine, argv=None):
    """Runs one engine for the command line `argv` (the process's own when None); returns the
    exit status."""
    if CHECK_OPTION in (sys.argv[1:] if argv is None else argv):
        return check_engine(engine)
    reporter = Reporter.taking_standard_output()
    started = time.monotonic()
    run = None
    _catch_sigterm(reporter)
    try:
        apply_offline_defaults(os.environ)
        args = make_parser(engine).parse_args(argv)
        reporter.job_started(args.job_id)
        engine.prepare_imports(os.environ)
        run = Run(engine, args, Device.from_environment(os.environ), reporter)
        os.makedirs(run.job_folder, exist_ok=True)

        run.stage("validating_input", "Checking the photo", 1)
        run.image = images.load_subject(args.image)
        run.views = images.load_views(getattr(args, "views", []))
        engine.check_weights(run)
        run.device.check(engine.needs_cuda)
        run.log("%s runs on %s" % (engine.title, "CUDA" if run.device.is_cuda else "the processor"))
        run.device.seed_everything(args.seed)

        engine.generate(run)
        if run.published is None:
            raise RuntimeError("%s finished without writing a model" % engine.title)
        reporter.job_finished(time.monotonic() - started)
        return 0
    except Cancelled:
        _let_sigterm_kill()
        if run:
            run.cleanup()
        reporter.cancelled()
        return _end_by_sigterm()
    except RunnerFailure as failure:
        _let_sigterm_kill()
        return _report(reporter, failure)
    except Exception as exception:  # the engine's own code failed
        _let_sigterm_kill()
        if is_out_of_memory(exception):
            return _report(reporter, OutOfMemory("%s: %s" % (type(exception).__name__, exception)))
        traceback.print_exc()
        sys.stderr.flush()
        return 1
    finally:
        _let_sigterm_kill()
        if run:
            run.cleanup()


def _report(reporter, failure):
    print(failure.detail_line(), file=sys.stderr, flush=True)
    reporter.error(failure.sentence)
    return failure.exit_status
