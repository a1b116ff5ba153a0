#!/usr/bin/env python3
"""Everything a pack is built from, made offline for the tests.

  - a "relocatable CPython": a virtual environment made with --copies from the Python that
    runs this script, packed as python.tar.gz (it holds bin/python3.11 and pip);
  - stub wheels of torch (its cuda.is_available() answers STUB_TORCH_CUDA), numpy, trimesh
    and a small dependency, one source archive with an in-tree build backend and one that
    builds with a backend published as a wheel of its own ("stubbackend"), served as a
    PEP 503 package index from a folder;
  - stand-ins for two packages whose own imports break a pack: rembg, whose bg module imports
    onnxruntime while its metadata names it only in extras (onnxruntime and onnxruntime-gpu
    are there to lock), and basicsr, whose dataset registry loads a module that imports
    torchvision.transforms.functional_tensor, which torchvision 0.20.1 no longer has;
  - a stub upstream project ("stubsr-<commit>/stubsr/...") that imports rembg at the top, as
    TripoSR's utilities do, and whose reconstruct() writes a one-triangle GLB;
  - the recipe of engine-triposr for the CPU, pointing at all of the above by file: URL.

Run as a script it makes the inputs in a folder, runs the lock step over them and prints
{"recipes": ..., "locks": ..., "lock": ..., "runners": ...} as JSON, for the application's tests.
"""
import argparse
import base64
import hashlib
import io
import json
import os
import subprocess
import sys
import tarfile
import textwrap
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PACKS = os.path.dirname(HERE)
RUNNERS = os.path.join(HERE, "stub_runners")
COMMIT = "0123456789abcdef0123456789abcdef01234567"

TORCH = textwrap.dedent('''\
    """Stands in for PyTorch in the pack tests."""
    import os
    __version__ = "0.0.stub"


    class cuda:
        @staticmethod
        def is_available():
            return os.environ.get("STUB_TORCH_CUDA") == "1"
    ''')

UPSTREAM = textwrap.dedent('''\
    """Stands in for an upstream engine: reconstructs a one-triangle model from a photo."""
    import json
    import struct

    import rembg  # noqa: F401  (imported at the top, as TripoSR's utilities import it)
    import torch  # noqa: F401  (an engine needs its packages)
    import stubdep


    def reconstruct(image_path):
        with open(image_path, "rb"):
            pass
        positions = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
        document = {
            "asset": {"version": "2.0", "generator": stubdep.NAME},
            "buffers": [{"byteLength": len(positions)}],
            "bufferViews": [{"buffer": 0, "byteLength": len(positions), "target": 34962}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                           "min": [0, 0, 0], "max": [1, 1, 0]}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
            "nodes": [{"mesh": 0}],
            "scenes": [{"nodes": [0]}],
            "scene": 0,
        }
        text = json.dumps(document).encode("utf-8")
        text += b" " * (-len(text) % 4)
        chunks = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(positions), 0x004E4942)
        chunks += positions
        return struct.pack("<III", 0x46546C67, 2, 12 + len(chunks)) + chunks
    ''')

# rembg as of 2.0.60: bg.py imports onnxruntime at the top, the metadata names it only in extras.
REMBG = {
    "rembg/__init__.py": "from .bg import remove\n",
    "rembg/bg.py": "import numpy as np\nimport onnxruntime as ort\n\n\ndef remove(image):\n    return image\n",
}
REMBG_REQUIRES = ["numpy", 'onnxruntime ; extra == "cpu"', 'onnxruntime-gpu ; extra == "gpu"']

# torchvision 0.20.1: transforms.functional_tensor is gone (functional holds its functions).
TORCHVISION = {
    "torchvision/__init__.py": "import torch\nfrom torchvision import transforms\n",
    "torchvision/transforms/__init__.py": "from .functional import rgb_to_grayscale\n",
    "torchvision/transforms/functional.py": "def rgb_to_grayscale(image):\n    return image\n",
}

# basicsr 1.4.2: importing any part runs its __init__, whose data registry loads every
# *_dataset module by name; one of those imports the degradations, which import the module
# torchvision no longer has.
BASICSR = {
    "basicsr/__init__.py": "from .archs import *\nfrom .data import *\n",
    "basicsr/archs/__init__.py": "",
    "basicsr/archs/rrdbnet_arch.py": "import torch\n\n\nclass RRDBNet:\n    pass\n",
    "basicsr/data/__init__.py": textwrap.dedent('''\
        import importlib
        import os

        _folder = os.path.dirname(os.path.abspath(__file__))
        _names = sorted(name[:-3] for name in os.listdir(_folder) if name.endswith("_dataset.py"))
        _dataset_modules = [importlib.import_module(f"basicsr.data.{name}") for name in _names]
        '''),
    "basicsr/data/paired_image_dataset.py": "from basicsr.data.degradations import add_jpg_compression\n",
    "basicsr/data/degradations.py": textwrap.dedent('''\
        from torchvision.transforms.functional_tensor import rgb_to_grayscale


        def add_jpg_compression(image):
            return rgb_to_grayscale(image)
        '''),
}

# A build backend that needs nothing but the standard library: it makes a wheel of one
# module named after the project in the archive's PKG-INFO. The first source archive carries
# it in its own tree; the second builds with it published as a wheel ("stubbackend").
BACKEND = textwrap.dedent('''\
    import base64, hashlib, os, zipfile


    def _record_line(path, data):
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        return "%s,sha256=%s,%d" % (path, digest, len(data))


    def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
        with open("PKG-INFO", encoding="utf-8") as stream:
            fields = dict(line.split(": ", 1) for line in stream.read().splitlines() if ": " in line)
        project, version = fields["Name"], fields["Version"]
        name = "%s-%s-py3-none-any.whl" % (project, version)
        info = "%s-%s.dist-info" % (project, version)
        files = {
            project + ".py": ("BUILT_FROM_SOURCE = True\\nBUILD_FLAG = %r\\n"
                              % os.environ.get("STUB_BUILD_FLAG")).encode(),
            info + "/METADATA": ("Metadata-Version: 2.1\\nName: %s\\nVersion: %s\\n" % (project, version)).encode(),
            info + "/WHEEL": b"Wheel-Version: 1.0\\nGenerator: stub\\nRoot-Is-Purelib: true\\nTag: py3-none-any\\n",
        }
        lines = [_record_line(path, data) for path, data in files.items()] + [info + "/RECORD,,"]
        files[info + "/RECORD"] = ("\\n".join(lines) + "\\n").encode()
        with zipfile.ZipFile(os.path.join(wheel_directory, name), "w") as wheel:
            for path, data in files.items():
                wheel.writestr(path, data)
        return name
    ''')


def sha256(path):
    with open(path, "rb") as stream:
        return hashlib.sha256(stream.read()).hexdigest()


def make_wheel(folder, name, version, files, requires=()):
    """Writes a pure-Python wheel and returns its path."""
    info = "%s-%s.dist-info" % (name, version)
    metadata = "Metadata-Version: 2.1\nName: %s\nVersion: %s\n" % (name, version)
    metadata += "".join("Requires-Dist: %s\n" % requirement for requirement in requires)
    contents = dict(files)
    contents[info + "/METADATA"] = metadata
    contents[info + "/WHEEL"] = "Wheel-Version: 1.0\nGenerator: stub\nRoot-Is-Purelib: true\nTag: py3-none-any\n"
    lines = []
    for path, text in contents.items():
        data = text.encode("utf-8")
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        lines.append("%s,sha256=%s,%d" % (path, digest, len(data)))
    lines.append(info + "/RECORD,,")
    contents[info + "/RECORD"] = "\n".join(lines) + "\n"
    path = os.path.join(folder, "%s-%s-py3-none-any.whl" % (name, version))
    with zipfile.ZipFile(path, "w") as wheel:
        for member, text in contents.items():
            wheel.writestr(member, text)
    return path


def add_tar_text(bundle, name, text, mode=0o644):
    data = text.encode("utf-8")
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mode = mode
    info.mtime = 1700000000
    bundle.addfile(info, io.BytesIO(data))


def make_sdist(folder):
    path = os.path.join(folder, "stubsdist-1.0.tar.gz")
    with tarfile.open(path, "w:gz") as bundle:
        add_tar_text(bundle, "stubsdist-1.0/PKG-INFO", "Metadata-Version: 2.1\nName: stubsdist\nVersion: 1.0\n")
        add_tar_text(bundle, "stubsdist-1.0/pyproject.toml",
                     '[build-system]\nrequires = []\nbuild-backend = "backend"\nbackend-path = ["."]\n')
        add_tar_text(bundle, "stubsdist-1.0/backend.py", BACKEND)
    return path


def make_built_sdist(folder):
    """A source archive that builds only where "stubbackend" is installed."""
    path = os.path.join(folder, "stubbuilt-2.0.tar.gz")
    with tarfile.open(path, "w:gz") as bundle:
        add_tar_text(bundle, "stubbuilt-2.0/PKG-INFO", "Metadata-Version: 2.1\nName: stubbuilt\nVersion: 2.0\n")
        add_tar_text(bundle, "stubbuilt-2.0/pyproject.toml",
                     '[build-system]\nrequires = ["stubbackend>=1"]\nbuild-backend = "stubbackend"\n')
    return path


def make_index(root):
    """Stub distributions in root/files, listed by a simple index in root/simple; returns the index URL."""
    files = os.path.join(root, "files")
    os.makedirs(files, exist_ok=True)
    made = [
        make_wheel(files, "torch", "2.3.1", {"torch/__init__.py": TORCH}),
        make_wheel(files, "numpy", "1.26.4", {"numpy/__init__.py": "__version__ = '1.26.4'\n"}),
        make_wheel(files, "trimesh", "4.4.1", {"trimesh/__init__.py": "__version__ = '4.4.1'\n"},
                   requires=["numpy"]),
        make_wheel(files, "stubdep", "0.1", {"stubdep.py": "NAME = 'stubdep'\n"}),
        make_sdist(files),
        make_wheel(files, "stubbackend", "1.2", {"stubbackend.py": BACKEND}),
        make_built_sdist(files),
        make_wheel(files, "rembg", "2.0.65", REMBG, requires=REMBG_REQUIRES),
        make_wheel(files, "onnxruntime", "1.19.2", {"onnxruntime/__init__.py": "__version__ = '1.19.2'\n"}),
        make_wheel(files, "onnxruntime_gpu", "1.19.2", {"onnxruntime/__init__.py": "__version__ = '1.19.2'\n"}),
        make_wheel(files, "torchvision", "0.20.1", TORCHVISION, requires=["torch"]),
        make_wheel(files, "basicsr", "1.4.2", BASICSR, requires=["torch", "torchvision"]),
    ]
    for path in made:
        # The page of a project is under its normalised name (onnxruntime_gpu: onnxruntime-gpu).
        project = os.path.basename(path).split("-")[0].replace("_", "-").lower()
        page = os.path.join(root, "simple", project)
        os.makedirs(page, exist_ok=True)
        with open(os.path.join(page, "index.html"), "w", encoding="utf-8") as stream:
            stream.write('<html><body><a href="../../files/%s#sha256=%s">%s</a></body></html>\n'
                         % (os.path.basename(path), sha256(path), os.path.basename(path)))
    # A wheel listed on no index, only in a folder of files (as CUDA extension wheels are
    # published on their makers' pages).
    flat = os.path.join(root, "flat")
    os.makedirs(flat, exist_ok=True)
    make_wheel(flat, "stubflat", "3.0", {"stubflat.py": "FOUND = True\n"})
    return "file://" + os.path.join(root, "simple") + "/"


def make_python(root, python=sys.executable):
    """A virtual environment made with --copies, packed as python.tar.gz; returns the archive."""
    venv = os.path.join(root, "python-build")
    subprocess.run([python, "-m", "venv", "--copies", venv], check=True)
    archive = os.path.join(root, "python.tar.gz")
    with tarfile.open(archive, "w:gz") as bundle:
        bundle.add(venv, arcname="python")
    return archive


def make_upstream(root):
    archive = os.path.join(root, "stubsr-%s.tar.gz" % COMMIT)
    with tarfile.open(archive, "w:gz") as bundle:
        top = "stubsr-%s/" % COMMIT
        add_tar_text(bundle, top + "stubsr/__init__.py", UPSTREAM)
        add_tar_text(bundle, top + "README.md", "A stand-in for an upstream engine.\n")
    return archive


def make_texture_upstream(root):
    """A second upstream project the engine imports ("stubtex"), and a git submodule of it
    that its archive lacks, placed inside it by the recipe; returns both archives."""
    texture = os.path.join(root, "stubtex-%s.tar.gz" % COMMIT)
    submodule = os.path.join(root, "stubsub-%s.tar.gz" % COMMIT)
    if os.path.exists(texture) and os.path.exists(submodule):
        return texture, submodule
    with tarfile.open(texture, "w:gz") as bundle:
        add_tar_text(bundle, "stubtex-%s/stubtex/__init__.py" % COMMIT, "")
        add_tar_text(bundle, "stubtex-%s/stubtex/paint.py" % COMMIT, textwrap.dedent('''\
            import os

            import stubdep

            with open(os.path.join(os.path.dirname(__file__), "..", "third_party", "sub", "KERNEL")) as _stream:
                KERNEL = _stream.read()
            '''))
    with tarfile.open(submodule, "w:gz") as bundle:
        add_tar_text(bundle, "stubsub-%s/KERNEL" % COMMIT, "painted")
    return texture, submodule


# TripoSR's requirements as its recipe names them: rembg pinned, with the onnxruntime of each
# device beside it.
REQUIREMENTS = ["numpy==1.26.4", "trimesh", "stubdep", "stubsdist", "stubbuilt", "rembg==2.0.65"]
CPU_REQUIREMENTS = ["torch==2.3.1", "stubflat", "onnxruntime==1.19.2"]
CUDA_REQUIREMENTS = ["torch==2.3.1", "onnxruntime-gpu==1.19.2"]


def write_recipe(recipes, python_archive, upstream_archive, index_url, extra="", requirements=REQUIREMENTS,
                 cpu_requirements=CPU_REQUIREMENTS, cuda_requirements=CUDA_REQUIREMENTS, served_from=None,
                 find_links=None):
    """Writes the stand-in recipe; with `served_from`, the archives (which lie in one folder)
    are named by that address and their file names instead of by file: URLs."""
    os.makedirs(recipes, exist_ok=True)
    texture, submodule = make_texture_upstream(os.path.dirname(os.path.abspath(python_archive)))

    def address(path):
        return served_from + os.path.basename(path) if served_from else "file://" + path

    text = textwrap.dedent('''\
        # The stand-in TripoSR pack of the tests.
        pack = "engine-triposr"
        engine = "tripoSR"
        version = "3.11"
        pack_version = ""
        capabilities = []
        archive_tag = "triposr-engine-3.11"
        archive_file = "triposr-engine.tar.gz"
        engine_modules = ["stubsr"]
        runner = "triposr_generate.py"
        requirements = %s
        index_urls = ["%s"]
        %s
        [python]
        url = "%s"
        sha256 = "%s"

        [upstream]
        url = "%s"
        commit = "%s"
        import_paths = ["."]

        [[extra_upstreams]]
        name = "stubtex"
        url = "%s"
        commit = "%s"
        import_paths = ["."]

        [[extra_upstreams]]
        name = "stubsub"
        into = "stubtex/third_party/sub"
        url = "%s"
        commit = "%s"
        import_paths = []

        [devices.cpu]
        requirements = %s
        find_links = ["%s"]
        engine_modules = ["stubtex.paint"]
        build_environment = {STUB_BUILD_FLAG = "on"}

        [devices.cuda]
        requirements = %s
        ''') % (json.dumps(requirements), index_url, extra, address(python_archive), sha256(python_archive),
               address(upstream_archive), COMMIT, address(texture), COMMIT, address(submodule), COMMIT,
               json.dumps(cpu_requirements), find_links or index_url.replace("/simple/", "/flat/"),
               json.dumps(cuda_requirements))
    path = os.path.join(recipes, "engine-triposr.toml")
    with open(path, "w", encoding="utf-8") as stream:
        stream.write(text)
    return path


def make_all(root):
    """Makes every input below `root`; returns their paths."""
    os.makedirs(root, exist_ok=True)
    index_url = make_index(os.path.join(root, "index"))
    python_archive = make_python(root)
    upstream = make_upstream(root)
    recipes = os.path.join(root, "recipes")
    write_recipe(recipes, python_archive, upstream, index_url)
    return {"root": root, "python": python_archive, "upstream": upstream, "index": index_url,
            "recipes": recipes, "locks": os.path.join(root, "locks"), "runners": RUNNERS}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--device", default="cpu")
    options = parser.parse_args()
    made = make_all(os.path.abspath(options.out))
    lock = subprocess.run([sys.executable, os.path.join(PACKS, "packtool.py"), "lock", "--pack", "engine-triposr",
                           "--device", options.device, "--recipes", made["recipes"], "--locks", made["locks"],
                           "--cache", os.path.join(made["root"], "lock-cache")],
                          capture_output=True, text=True, check=False)
    if lock.returncode != 0:
        sys.stderr.write(lock.stdout + lock.stderr)
        return 1
    made["lock"] = os.path.join(made["locks"], "engine-triposr.%s.lock.json" % options.device)
    print(json.dumps(made))
    return 0


if __name__ == "__main__":
    sys.exit(main())
