"""What the engine stubs do besides their work, chosen by the test through the environment.

STUB_RECORD  a file; every noted call is appended as one JSON line
STUB_FAIL    at the engine's heavy step: "oom" raises CUDA's out-of-memory error, "crash"
             raises an ordinary error, "hang" writes STUB_READY and waits for a signal,
             "missing-module" imports a module that does not exist
STUB_FAIL_AT limits STUB_FAIL to the heavy step of that name (e.g. "run_pipeline")
STUB_CHATTER print a line fragment without a line feed on standard output, as chatty
             libraries do
STUB_BROKEN_GLB  the stand-in trimesh writes a GLB cut short, as a crashed exporter would
STUB_IMPORT_CHATTER  print a line on standard output when an engine stub is imported
"""

import json
import os
import sys
import time


if os.environ.get("STUB_IMPORT_CHATTER"):
    print("upstream module loading")


def note(call, **values):
    record = os.environ.get("STUB_RECORD")
    if record:
        with open(record, "a", encoding="utf-8") as out:
            out.write(json.dumps({"call": call, **{k: _plain(v) for k, v in values.items()}}) + "\n")


def _plain(value):
    if isinstance(value, (str, int, float, bool)) or value is None:
        return value
    if isinstance(value, (list, tuple)):
        return [_plain(v) for v in value]
    if isinstance(value, dict):
        return {str(k): _plain(v) for k, v in value.items()}
    return repr(value)


def heavy_step(name):
    note("heavy_step", name=name)
    if os.environ.get("STUB_CHATTER"):
        sys.stdout.write("upstream progress 42%")
        sys.stdout.flush()
    failure = os.environ.get("STUB_FAIL", "")
    if os.environ.get("STUB_FAIL_AT", name) != name:
        failure = ""
    if failure == "oom":
        import torch
        raise torch.cuda.OutOfMemoryError("CUDA out of memory. Tried to allocate 20.00 GiB")
    if failure == "crash":
        raise ValueError("the stub model met a tensor of the wrong shape")
    if failure == "missing-module":
        import a_module_no_engine_pack_has  # noqa: F401
    if failure == "hang":
        ready = os.environ["STUB_READY"]
        with open(ready, "w") as out:
            out.write(str(os.getpid()))
        while True:
            time.sleep(0.05)


def image_size(image):
    return list(image.size) if hasattr(image, "size") else None
