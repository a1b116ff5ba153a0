"""A runner for the pack tests: drives the stub upstream engine the way a real runner drives
its engine, and speaks the progress protocol; --check only proves that the engine imports. It
only works with a pack's Python, which is where the stub engine and its packages are importable."""
import argparse
import json
import os
import sys


def emit(event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


def check():
    """--check: the engine imports, as a real runner's check loads its pipeline class."""
    try:
        import stubsr  # noqa: F401
    except ImportError as error:
        sys.stderr.write("The engine is not installed: %s\n" % error)
        return 1
    return 0


def main():
    if "--check" in sys.argv[1:]:
        return check()
    parser = argparse.ArgumentParser()
    parser.add_argument("--image", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--job-id", required=True)
    args, _ = parser.parse_known_args()

    emit({"type": "job_started", "job_id": args.job_id})
    emit({"type": "stage_started", "stage": "loading_model", "message": "Loading the stub engine"})
    try:
        import stubsr
    except ImportError as error:
        emit({"type": "error", "message": "The engine is not installed: %s" % error, "recoverable": False})
        return 1
    emit({"type": "progress", "stage": "generating_mesh", "percent": 50, "stage_percent": 50,
          "message": "Reconstructing"})
    glb = stubsr.reconstruct(args.image)
    job_folder = os.path.join(args.output, args.job_id)
    os.makedirs(job_folder, exist_ok=True)
    glb_path = os.path.join(job_folder, "output.glb")
    with open(glb_path, "wb") as out:
        out.write(glb)
    emit({"type": "artifact", "kind": "glb", "path": glb_path})
    emit({"type": "job_finished", "duration_seconds": 0.5})
    return 0


if __name__ == "__main__":
    sys.exit(main())
