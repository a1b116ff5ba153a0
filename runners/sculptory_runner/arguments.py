"""The command line the app gives every runner, and each engine's own additions."""

import argparse

from .failures import BadArguments

UINT32_LIMIT = 1 << 32


class RunnerArgumentParser(argparse.ArgumentParser):
    """Reports a bad command line as a failure of the run instead of exiting on its own."""

    def error(self, message):
        raise BadArguments(message)

    def exit(self, status=0, message=None):
        # Only "--help" gets here; a runner started by the app never asks for it.
        raise BadArguments(message or "unexpected request to exit (status %d)" % status)


def seed_value(text):
    try:
        seed = int(text, 10)
    except ValueError:
        raise argparse.ArgumentTypeError("the seed %r is not a whole number" % text)
    if not 0 <= seed < UINT32_LIMIT:
        raise argparse.ArgumentTypeError("the seed %s is outside 0 to 4294967295" % text)
    return seed


def positive_int(text):
    try:
        value = int(text, 10)
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not a whole number" % text)
    if value <= 0:
        raise argparse.ArgumentTypeError("%s is not above zero" % text)
    return value


def job_id_value(text):
    # The job folder is "<output>/<job id>": one plain name, never a path.
    if not text or text in (".", "..") or "/" in text or "\0" in text:
        raise argparse.ArgumentTypeError("the job id %r is not a plain name" % text)
    return text


def make_parser(engine):
    """The common arguments, then the engine's own.

    `engine.model_folder` says how "--model-folder" comes: "always" (its value may be empty),
    "optional" (present only when the request has one) or None (never).
    """
    parser = RunnerArgumentParser(prog=engine.script, add_help=False, allow_abbrev=False)
    parser.add_argument("--image", required=True)
    if engine.takes_views:
        parser.add_argument("--view", action="append", default=[], dest="views")
    parser.add_argument("--output", required=True)
    parser.add_argument("--job-id", required=True, type=job_id_value)
    parser.add_argument("--seed", required=True, type=seed_value)
    if engine.model_folder == "always":
        parser.add_argument("--model-folder", required=True)
    elif engine.model_folder == "optional":
        parser.add_argument("--model-folder", default="")
    engine.add_arguments(parser)
    return parser
