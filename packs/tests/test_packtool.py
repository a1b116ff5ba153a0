"""The pack tool offline: a lock over a local stub index, a build from that lock, the release
data file, and the refusals that keep unchecked or unsafe input out of a pack."""
import io
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import textwrap
import unittest
import urllib.parse
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PACKS = os.path.dirname(HERE)
sys.path.insert(0, PACKS)
sys.path.insert(0, HERE)

import stubinputs  # noqa: E402
from packlib import (archives, builder, buildreqs, distributions, fetch, imports, lockfile, locker, recipe,  # noqa: E402
                     release, sources)
from packlib.errors import PackError  # noqa: E402
from packlib.progress import Progress  # noqa: E402

HTTP_SERVER = os.path.join(os.path.dirname(PACKS), "tests", "support", "http_server.py")


def quiet():
    return Progress(as_json=True, stream=io.StringIO())


class PackToolTest(unittest.TestCase):
    """One set of stub inputs and one lock, shared by the tests of this class."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="packtool-test-")
        cls.inputs = stubinputs.make_all(os.path.join(cls.root, "inputs"))
        cls.cache = os.path.join(cls.root, "cache")
        cls.lock_path = locker.lock(cls.inputs["recipes"], "engine-triposr", "cpu", cls.inputs["locks"],
                                    cls.cache, quiet())
        cls.lock = lockfile.read(cls.lock_path)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="case-", dir=self.root)

    def build(self, lock_path=None, cache=None, compress=True):
        return builder.build(lock_path or self.lock_path, self.inputs["runners"], os.path.join(self.temp, "out"),
                             cache or self.cache, os.path.join(self.temp, "work"), quiet(), compress)

    def test_the_lock_names_every_file_with_its_digest(self):
        packages = {entry["name"]: entry for entry in self.lock["packages"]}
        self.assertEqual(sorted(packages), ["numpy", "onnxruntime", "rembg", "stubbackend", "stubbuilt", "stubdep",
                                            "stubflat", "stubsdist", "torch", "trimesh"])
        self.assertEqual(packages["stubsdist"]["kind"], "sdist")
        # A source archive's build backend is locked too, as a build requirement.
        self.assertEqual(packages["stubbuilt"]["buildRequires"], ["stubbackend>=1"])
        self.assertEqual((packages["stubbackend"]["role"], packages["stubbackend"]["version"]), ("build", "1.2"))
        self.assertEqual(packages["stubsdist"]["buildRequires"], [])
        self.assertEqual(packages["numpy"]["role"], "runtime")
        self.assertEqual(packages["torch"]["version"], "2.3.1")
        for entry in [self.lock["python"], self.lock["upstream"]] + self.lock["packages"]:
            path = fetch.local_path(entry["url"])
            self.assertEqual(fetch.sha256_of(path), entry["sha256"], entry["url"])
            self.assertEqual(os.path.getsize(path), entry["size"])
        self.assertEqual(self.lock["archiveTag"], "triposr-engine-3.11-linux-cpu")
        self.assertEqual(self.lock["archiveFile"], "triposr-engine-linux-cpu.tar.gz")
        self.assertEqual(self.lock["capabilities"], ["torch_core"])
        self.assertEqual(locker.stale_locks(self.inputs["recipes"], self.inputs["locks"]), [])

    def test_a_build_makes_a_working_relocatable_pack_and_its_release_record(self):
        archive, digest, record_path = self.build()
        self.assertEqual(fetch.sha256_of(archive), digest)
        with open(record_path, encoding="utf-8") as stream:
            record = json.load(stream)
        self.assertEqual(record["sha256"], digest)
        self.assertEqual(record["path"], "releases/download/triposr-engine-3.11-linux-cpu/triposr-engine-linux-cpu.tar.gz")

        # Unpacked somewhere else than where it was built, the pack's Python finds its
        # packages, the source-built one, the upstream engine and the runners.
        unpacked = os.path.join(self.temp, "elsewhere")
        archives.extract(archive, unpacked)
        root = os.path.join(unpacked, "triposr-engine-linux-cpu")
        with open(os.path.join(root, "pack.json"), encoding="utf-8") as stream:
            stamp = json.load(stream)
        self.assertEqual(stamp, {"engine": "tripoSR", "packVersion": "", "capabilities": ["torch_core"],
                                 "minAppBuild": 1, "device": "cpu", "engineModules": ["stubsr", "stubtex.paint"],
                                 "runner": "triposr_generate.py"})
        probe = subprocess.run(
            [os.path.join(root, "bin", "python3.11"), "-c",
             "import torch, numpy, trimesh, stubflat, stubsdist, stubbuilt, stubsr, stubtex.paint; "
             "print(stubsdist.BUILT_FROM_SOURCE and stubbuilt.BUILT_FROM_SOURCE, stubbuilt.BUILD_FLAG, "
             "stubtex.paint.KERNEL, stubsr.__file__)"],
            capture_output=True, text=True, check=True)
        # The second upstream source is importable too, with its submodule placed inside it, and
        # source archives were built with the recipe's build environment.
        self.assertTrue(probe.stdout.startswith("True on painted " + os.path.join(root, "engine", "source")),
                        probe.stdout)
        # The runner's own check, as the application's self-test runs it.
        check = subprocess.run([os.path.join(root, "bin", "python3.11"),
                                os.path.join(root, "engine", "runners", "triposr_generate.py"), "--check"],
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stderr)
        pip = subprocess.run([os.path.join(root, "bin", "pip"), "--version"], capture_output=True, text=True)
        self.assertEqual(pip.returncode, 0, pip.stderr)
        self.assertIn(root, pip.stdout)

        # Every entry sits under one top-level folder, owned by root, with a fixed time.
        with tarfile.open(archive) as bundle:
            members = bundle.getmembers()
        self.assertTrue(all(m.name.split("/")[0] == "triposr-engine-linux-cpu" for m in members))
        self.assertTrue(all(m.uid == 0 and m.mtime == archives.FIXED_MTIME for m in members))

        # The release step records the archive for the application.
        data_path = os.path.join(self.temp, "engine-packs.json")
        release.update_data_file(data_path, "https://packs.example.org/", [record_path])
        with open(data_path, encoding="utf-8") as stream:
            data = json.load(stream)
        self.assertEqual(data, {"releaseServer": "https://packs.example.org",
                                "checksums": {"triposr-engine-3.11-linux-cpu": digest}})

    def test_a_plain_tar_for_installing_at_once(self):
        archive, _, _ = self.build(compress=False)
        self.assertTrue(archive.endswith("triposr-engine-linux-cpu.tar"))
        with open(archive, "rb") as stream:
            self.assertNotEqual(stream.read(2), b"\x1f\x8b")

    def test_an_input_that_changed_since_the_lock_is_refused(self):
        tampered = json.loads(json.dumps(self.lock))
        torch_entry = next(entry for entry in tampered["packages"] if entry["name"] == "torch")
        substitute = stubinputs.make_wheel(self.temp, "torch", "2.3.1", {"torch/__init__.py": "EVIL = True\n"})
        torch_entry["url"] = "file://" + substitute
        lock_path = os.path.join(self.temp, "tampered.lock.json")
        lockfile.write(tampered, lock_path)
        with self.assertRaises(PackError) as caught:
            self.build(lock_path, cache=os.path.join(self.temp, "fresh-cache"))
        self.assertIn("torch-2.3.1-py3-none-any.whl did not match its SHA-256", caught.exception.message)
        self.assertFalse(os.path.exists(os.path.join(self.temp, "out")))
        self.assertFalse(os.path.exists(os.path.join(self.temp, "work")))

    def test_a_hostile_upstream_archive_fails_the_build_and_writes_nothing_outside(self):
        hostile = os.path.join(self.temp, "hostile.tar.gz")
        with tarfile.open(hostile, "w:gz") as bundle:
            for name, target in (("repo/a", "."), ("repo/a/b", "..")):
                info = tarfile.TarInfo(name)
                info.type = tarfile.SYMTYPE
                info.linkname = target
                bundle.addfile(info)
            stubinputs.add_tar_text(bundle, "repo/a/b/ESCAPED", "x")
        tampered = json.loads(json.dumps(self.lock))
        tampered["upstream"].update(url="file://" + hostile, sha256=fetch.sha256_of(hostile),
                                    size=os.path.getsize(hostile))
        lock_path = os.path.join(self.temp, "hostile.lock.json")
        lockfile.write(tampered, lock_path)
        with self.assertRaises(PackError) as caught:
            self.build(lock_path)
        self.assertIn("under the link", caught.exception.message)
        self.assertEqual(sorted(os.listdir(self.temp)), ["hostile.lock.json", "hostile.tar.gz"])

    def test_an_upstream_import_that_no_locked_package_provides_is_found_by_lock_and_check(self):
        upstream = os.path.join(self.temp, "needy-%s.tar.gz" % stubinputs.COMMIT)
        with tarfile.open(upstream, "w:gz") as bundle:
            top = "needy-%s/" % stubinputs.COMMIT
            stubinputs.add_tar_text(bundle, top + "stubsr/__init__.py", "import torch\nfrom . import mesh\n")
            stubinputs.add_tar_text(bundle, top + "stubsr/mesh.py", textwrap.dedent('''\
                import json
                from typing import TYPE_CHECKING
                import numpy as np
                try:
                    import optionalthing
                except ImportError:
                    optionalthing = None
                if TYPE_CHECKING:
                    import typecheckonly
                if __name__ == "__main__":
                    import scriptonly


                def extract(grid):
                    from missingmod import marching_cubes
                    return marching_cubes(grid)
                '''))
            # Not reached from the engine's module: never required.
            stubinputs.add_tar_text(bundle, top + "demo/app.py", "import gradio\n")
        recipes = os.path.join(self.temp, "recipes")
        stubinputs.write_recipe(recipes, self.inputs["python"], upstream, self.inputs["index"])
        with self.assertRaises(PackError) as caught:
            locker.lock(recipes, "engine-triposr", "cpu", os.path.join(self.temp, "locks"), self.cache, quiet())
        self.assertIn("missingmod (imported at stubsr/mesh.py:15) is provided by no locked package",
                      caught.exception.message)
        for optional in ("optionalthing", "typecheckonly", "scriptonly", "gradio", "numpy", "json"):
            self.assertNotIn(optional, caught.exception.message)
        self.assertFalse(os.path.exists(os.path.join(self.temp, "locks")))

        # A lock made before the upstream changed is caught by the check.
        needy = json.loads(json.dumps(self.lock))
        needy["upstream"].update(url="file://" + upstream, sha256=fetch.sha256_of(upstream),
                                 size=os.path.getsize(upstream))
        needy["recipeDigest"] = recipe.digest(recipe.resolve(recipe.load(recipes, "engine-triposr"), "cpu"))
        locks = os.path.join(self.temp, "checked-locks")
        os.makedirs(locks)
        lockfile.write(needy, os.path.join(locks, "engine-triposr.cpu.lock.json"))
        problems = locker.check(recipes, locks, self.cache)
        self.assertEqual(len(problems), 1)
        self.assertIn("missingmod", problems[0][1])
        self.assertEqual(locker.check(self.inputs["recipes"], self.inputs["locks"], self.cache), [])

    def test_a_locked_package_whose_own_imports_are_not_locked_is_found_by_lock_and_check(self):
        # The recipe as TripoSR's was (rembg unpinned, no onnxruntime), with a painter that
        # upscales with basicsr over torchvision 0.20.1 (as Hunyuan3D's does).
        upstream = os.path.join(self.temp, "painting-%s.tar.gz" % stubinputs.COMMIT)
        with tarfile.open(upstream, "w:gz") as bundle:
            stubinputs.add_tar_text(bundle, "painting-%s/stubsr/__init__.py" % stubinputs.COMMIT, stubinputs.UPSTREAM
                                    + "\n\ndef upscale(image):\n    from basicsr.archs.rrdbnet_arch import RRDBNet\n"
                                    "    return RRDBNet\n")
        recipes = os.path.join(self.temp, "recipes")
        stubinputs.write_recipe(recipes, self.inputs["python"], upstream, self.inputs["index"],
                                requirements=stubinputs.REQUIREMENTS[:-1] + ["rembg"],
                                cpu_requirements=["torch==2.3.1", "stubflat", "torchvision==0.20.1", "basicsr==1.4.2"])
        with self.assertRaises(PackError) as caught:
            locker.lock(recipes, "engine-triposr", "cpu", os.path.join(self.temp, "locks"), self.cache, quiet())
        message = caught.exception.message
        self.assertIn("rembg 2.0.65 (imported at stubsr/__init__.py:5) imports onnxruntime at rembg/bg.py:2, which no "
                      "locked package provides", message)
        self.assertIn("basicsr 1.4.2 (imported at stubsr/__init__.py:33) imports "
                      "torchvision.transforms.functional_tensor at basicsr/data/degradations.py:1, which torchvision "
                      "0.20.1 does not provide", message)
        self.assertFalse(os.path.exists(os.path.join(self.temp, "locks")))

        # A lock without the onnxruntime that rembg imports is caught by the check.
        needy = json.loads(json.dumps(self.lock))
        needy["packages"] = [entry for entry in needy["packages"] if entry["name"] != "onnxruntime"]
        locks = os.path.join(self.temp, "checked-locks")
        os.makedirs(locks)
        lockfile.write(needy, os.path.join(locks, "engine-triposr.cpu.lock.json"))
        problems = locker.check(self.inputs["recipes"], locks, self.cache)
        self.assertEqual(len(problems), 1)
        self.assertIn("rembg 2.0.65 (imported at stubsr/__init__.py:5) imports onnxruntime", problems[0][1])

    def test_each_device_locks_the_onnxruntime_rembg_imports(self):
        # The CUDA build's onnxruntime-gpu provides the same module as the CPU build's onnxruntime.
        path = locker.lock(self.inputs["recipes"], "engine-triposr", "cuda", os.path.join(self.temp, "locks"),
                           self.cache, quiet())
        cuda = {buildreqs.canonical_name(entry["name"]) for entry in lockfile.read(path)["packages"]}
        cpu = {buildreqs.canonical_name(entry["name"]) for entry in self.lock["packages"]}
        self.assertEqual((cuda & {"onnxruntime", "onnxruntime-gpu"}, cpu & {"onnxruntime", "onnxruntime-gpu"}),
                         ({"onnxruntime-gpu"}, {"onnxruntime"}))
        self.assertIn("rembg", cuda & cpu)

    def serve(self, root, rules):
        """A loopback server of the files below `root`; returns (its address, its request log)."""
        folder = tempfile.mkdtemp(dir=self.temp)
        with open(os.path.join(folder, "rules.json"), "w", encoding="utf-8") as stream:
            json.dump(rules, stream)
        log = os.path.join(folder, "log.jsonl")
        server = subprocess.Popen([sys.executable, HTTP_SERVER, "--root", root, "--rules",
                                   os.path.join(folder, "rules.json"), "--log", log],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline().split()[1])

        def stop():
            # The server ends when its standard input closes.
            server.stdin.close()
            server.wait()
            server.stdout.close()

        self.addCleanup(stop)
        return "http://127.0.0.1:%d/" % port, log

    def test_every_host_the_lock_step_fetches_from_is_listed_with_what_is_checked(self):
        # Three loopback servers stand for three hosts: the package index, a page of links
        # (find_links) and the one of the archives (Python and the upstream sources).
        index_root = os.path.dirname(fetch.local_path(self.inputs["index"]).rstrip("/"))
        pages = {}
        for project in os.listdir(os.path.join(index_root, "simple")):
            with open(os.path.join(index_root, "simple", project, "index.html"), encoding="utf-8") as stream:
                pages["/simple/%s/" % project] = {"body": stream.read(), "headers": {"Content-Type": "text/html"}}
        index, index_log = self.serve(index_root, pages)
        page, page_log = self.serve(os.path.join(index_root, "flat"),
                                    {"/": {"body": '<a href="stubflat-3.0-py3-none-any.whl">stubflat</a>',
                                           "headers": {"Content-Type": "text/html"}}})
        served, served_log = self.serve(os.path.dirname(self.inputs["python"]), {})
        recipes = os.path.join(self.temp, "recipes")
        stubinputs.write_recipe(recipes, self.inputs["python"], self.inputs["upstream"], index + "simple/",
                                served_from=served, find_links=page)

        listed = json.loads(subprocess.run(
            [sys.executable, os.path.join(PACKS, "packtool.py"), "sources", "--pack", "engine-triposr", "--device",
             "cpu", "--recipes", recipes], capture_output=True, text=True, check=True).stdout)["sources"]
        locker.lock(recipes, "engine-triposr", "cpu", os.path.join(self.temp, "locks"),
                    os.path.join(self.temp, "fresh-cache"), quiet())
        for address, log in ((index, index_log), (page, page_log), (served, served_log)):
            with self.subTest(address):
                self.assertTrue(os.path.exists(log), "nothing was fetched from %s" % address)
                self.assertIn(urllib.parse.urlparse(address).netloc, {source["host"] for source in listed})
        # The recipe pins Python's digest; the indexes publish one for each file; for the
        # archives of repositories and the page of links the lock records what it downloaded.
        self.assertEqual({(source["kind"], source["check"]) for source in listed},
                         {("python", "pinned"), ("upstream", "recorded"), ("page", "recorded"),
                          ("index", "published")})

    def test_a_python_archive_other_than_the_pinned_one_is_never_run(self):
        recipes = os.path.join(self.temp, "recipes")
        path = stubinputs.write_recipe(recipes, self.inputs["python"], self.inputs["upstream"], self.inputs["index"])
        with open(path, encoding="utf-8") as stream:
            text = stream.read()
        with open(path, "w", encoding="utf-8") as stream:
            stream.write(text.replace(fetch.sha256_of(self.inputs["python"]), "0" * 64))
        with self.assertRaises(PackError) as caught:
            locker.lock(recipes, "engine-triposr", "cpu", os.path.join(self.temp, "locks"),
                        os.path.join(self.temp, "fresh-cache"), quiet())
        self.assertIn("Python.tar.gz did not match its SHA-256".lower(), caught.exception.message.lower())
        self.assertEqual(os.listdir(os.path.join(self.temp, "fresh-cache")), [])

    def test_incomplete_locks_are_refused(self):
        cases = [
            ("no digest", lambda lock: lock["packages"][0].update(sha256="")),
            ("not hexadecimal", lambda lock: lock["python"].update(sha256="z" * 64)),
            ("a path for a file name", lambda lock: lock["packages"][0].update(filename="../x.whl")),
            ("another platform", lambda lock: lock.update(platform="macos-arm64")),
            ("no archive name", lambda lock: lock.update(archiveFile="")),
        ]
        for name, damage in cases:
            with self.subTest(name):
                broken = json.loads(json.dumps(self.lock))
                damage(broken)
                with self.assertRaises(PackError):
                    lockfile.validate(broken)

    def test_a_changed_recipe_makes_its_lock_stale(self):
        recipes = os.path.join(self.temp, "recipes")
        stubinputs.write_recipe(recipes, self.inputs["python"], self.inputs["upstream"], self.inputs["index"],
                                extra='min_app_build = 7')
        problems = locker.stale_locks(recipes, self.inputs["locks"])
        self.assertEqual(len(problems), 1)
        self.assertIn("run the lock step again", problems[0][1])

    def test_the_command_line_reports_progress_and_errors_as_json(self):
        tool = [sys.executable, os.path.join(PACKS, "packtool.py")]
        out = subprocess.run(tool + ["build", "--lock", os.path.join(self.temp, "missing.lock.json"), "--runners",
                                     self.inputs["runners"], "--out", self.temp, "--progress", "json"],
                             capture_output=True, text=True)
        self.assertEqual(out.returncode, 1)
        event = json.loads(out.stdout.strip().splitlines()[-1])
        self.assertEqual(event["type"], "error")
        self.assertIn("There is no lock at", event["message"])

        locks = os.path.join(self.temp, "locks")
        out = subprocess.run(tool + ["lock", "--pack", "engine-triposr", "--device", "cpu", "--recipes",
                                     self.inputs["recipes"], "--locks", locks, "--cache", self.cache,
                                     "--progress", "json"], capture_output=True, text=True)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        events = [json.loads(line) for line in out.stdout.splitlines()]
        self.assertTrue(all(event["type"] == "progress" for event in events[:-1]))
        self.assertEqual(events[-1], {"type": "finished", "lock": os.path.join(locks, "engine-triposr.cpu.lock.json")})


class UnpackingTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="unpack-test-")

    def tearDown(self):
        shutil.rmtree(self.temp, ignore_errors=True)

    def archive(self, entries):
        path = os.path.join(self.temp, "input.tar.gz")
        with tarfile.open(path, "w:gz") as bundle:
            for name, kind, value in entries:
                info = tarfile.TarInfo(name)
                if kind == "file":
                    data = value.encode()
                    info.size = len(data)
                    bundle.addfile(info, io.BytesIO(data))
                    continue
                info.type = {"symlink": tarfile.SYMTYPE, "hardlink": tarfile.LNKTYPE, "device": tarfile.CHRTYPE,
                             "fifo": tarfile.FIFOTYPE, "folder": tarfile.DIRTYPE}[kind]
                info.linkname = value
                bundle.addfile(info)
        return path

    def test_unsafe_entries_are_refused_before_anything_is_written(self):
        cases = [
            ("climbs out", [("top/../../outside", "file", "x")], "would land outside"),
            ("absolute", [("/etc/evil", "file", "x")], "would land outside"),
            ("link away", [("top/ok", "file", "x"), ("top/link", "symlink", "../../etc")], "leads outside"),
            ("absolute link", [("top/link", "symlink", "/etc/passwd")], "leads outside"),
            ("file through an outside link", [("l", "symlink", "../elsewhere"), ("l/F", "file", "x")], "nothing"),
            # Each link alone stays inside; followed in turn they lead out.
            ("file through chained links", [("a", "symlink", "."), ("a/b", "symlink", ".."), ("a/b/F", "file", "x")],
             "under the link a"),
            ("link through a link", [("sub/up", "symlink", ".."), ("sub/out", "symlink", "up/..")], "leads outside"),
            ("a file written before its folder became a link",
             [("a/b/F", "file", "x"), ("a", "symlink", "..")], "twice"),
            ("link loop", [("a", "symlink", "b"), ("b", "symlink", "a")], "leads outside"),
            # Each link names the one before twice: followed in full, 2^30 steps.
            ("links that double", [("l0", "symlink", ".")] + [("l%d" % n, "symlink", "l%d/l%d" % (n - 1, n - 1))
                                                             for n in range(1, 31)], "leads outside"),
            ("hard link outside", [("top/h", "hardlink", "../../etc/passwd")], "hard link"),
            ("absolute hard link", [("top/h", "hardlink", "/etc/passwd")], "hard link"),
            ("hard link to a symlink",
             [("top/f", "file", "x"), ("top/s", "symlink", "f"), ("top/h", "hardlink", "top/s")], "hard link"),
            ("hard link to a later file", [("top/h", "hardlink", "top/f"), ("top/f", "file", "x")], "hard link"),
            ("device", [("top/dev", "device", "")], "a device file"),
            ("FIFO", [("top/pipe", "fifo", "")], "a FIFO"),
        ]
        for name, entries, reason in cases:
            with self.subTest(name):
                case = os.path.join(self.temp, name)
                destination = os.path.join(case, "tree")
                os.makedirs(case)
                with self.assertRaises(PackError) as caught:
                    archives.extract(self.archive(entries), destination)
                self.assertIn(reason, caught.exception.message)
                self.assertFalse(os.path.exists(destination))
                self.assertEqual(os.listdir(case), [])

    def test_links_that_stay_inside_are_made_last(self):
        destination = os.path.join(self.temp, "ok")
        archives.extract(self.archive([
            ("lib64", "symlink", "lib"),
            ("lib/libpython.so", "file", "so"),
            ("lib/libpython.so.1", "hardlink", "lib/libpython.so"),
            ("sub/up", "symlink", ".."),
            ("sub/python", "symlink", "up/lib64/libpython.so"),
            ("sub/dangling", "symlink", "missing/file"),
        ]), destination)
        with open(os.path.join(destination, "sub", "python")) as stream:
            self.assertEqual(stream.read(), "so")
        self.assertTrue(os.path.samefile(os.path.join(destination, "lib", "libpython.so"),
                                         os.path.join(destination, "lib", "libpython.so.1")))
        self.assertEqual(os.readlink(os.path.join(destination, "lib64")), "lib")

    def test_a_source_placed_inside_another_never_goes_through_its_links(self):
        engine = os.path.join(self.temp, "engine")
        archives.extract(self.archive([("repo/third_party/eigen", "symlink", "../docs"), ("repo/docs/x", "file", "x")]),
                         os.path.join(engine, "source"), strip_components=1)
        with self.assertRaises(PackError):
            archives.plain_folder(engine, "source/third_party/eigen")
        self.assertEqual(archives.plain_folder(engine, "source/third_party/other"),
                         os.path.join(engine, "source", "third_party", "other"))

    def test_a_link_already_in_the_destination_is_never_followed(self):
        destination = os.path.join(self.temp, "there")
        outside = os.path.join(self.temp, "outside")
        os.makedirs(destination)
        os.makedirs(outside)
        os.symlink(outside, os.path.join(destination, "lib"))
        with self.assertRaises(PackError):
            archives.extract(self.archive([("lib/evil.py", "file", "x")]), destination)
        self.assertEqual(os.listdir(outside), [])

    def test_a_link_inside_the_archive_and_the_top_folder_strip(self):
        destination = os.path.join(self.temp, "ok")
        archives.extract(self.archive([("repo-abc/bin/python3.11", "file", "py"),
                                       ("repo-abc/bin/python3", "symlink", "python3.11")]),
                         destination, strip_components=1)
        self.assertEqual(os.readlink(os.path.join(destination, "bin", "python3")), "python3.11")
        self.assertEqual(archives.find_python_root(destination), destination)

    def test_the_archive_of_a_tree_is_always_the_same(self):
        tree = os.path.join(self.temp, "tree")
        os.makedirs(os.path.join(tree, "bin"))
        with open(os.path.join(tree, "bin", "python3.11"), "w") as stream:
            stream.write("#!/bin/sh\n")
        os.chmod(os.path.join(tree, "bin", "python3.11"), 0o700)
        os.symlink("python3.11", os.path.join(tree, "bin", "python3"))
        first, second = os.path.join(self.temp, "a.tar.gz"), os.path.join(self.temp, "b.tar.gz")
        archives.make_pack_archive(tree, first, "pack")
        os.utime(os.path.join(tree, "bin", "python3.11"), (1, 1))
        archives.make_pack_archive(tree, second, "pack")
        self.assertEqual(fetch.sha256_of(first), fetch.sha256_of(second))
        with tarfile.open(first) as bundle:
            self.assertEqual(bundle.getmember("pack/bin/python3.11").mode, 0o755)


class FetchTest(unittest.TestCase):
    """Downloads through the tests' loopback server: resuming after a drop, refusing a bad body."""

    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="fetch-test-")
        self.served = os.path.join(self.temp, "served")
        os.makedirs(self.served)
        self.rules = os.path.join(self.temp, "rules.json")
        self.log = os.path.join(self.temp, "log.jsonl")
        self.write_rules({})
        self.server = subprocess.Popen([sys.executable, HTTP_SERVER, "--root", self.served, "--rules", self.rules,
                                        "--log", self.log], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.server.stdout.readline()
        self.port = int(line.split()[1])
        self.waits = fetch.RETRY_WAITS
        fetch.RETRY_WAITS = (0, 0, 0)

    def tearDown(self):
        fetch.RETRY_WAITS = self.waits
        # The server ends when its standard input closes.
        self.server.stdin.close()
        self.server.wait()
        self.server.stdout.close()
        shutil.rmtree(self.temp, ignore_errors=True)

    def write_rules(self, rules):
        with open(self.rules, "w", encoding="utf-8") as stream:
            json.dump(rules, stream)

    def serve(self, name, size):
        path = os.path.join(self.served, name)
        with open(path, "wb") as stream:
            stream.write(os.urandom(size))
        return "http://127.0.0.1:%d/%s" % (self.port, name), fetch.sha256_of(path)

    def test_a_dropped_download_goes_on_where_it_stopped(self):
        url, digest = self.serve("torch.whl", 3 * fetch.CHUNK)
        self.write_rules({"/torch.whl": {"drop_after": fetch.CHUNK + 100, "times": 1}})
        path = fetch.fetch(url, digest, os.path.join(self.temp, "cache"))
        self.assertEqual(fetch.sha256_of(path), digest)
        with open(self.log, encoding="utf-8") as stream:
            requests = [json.loads(line) for line in stream]
        self.assertEqual(len(requests), 2)
        self.assertTrue(requests[1]["headers"].get("Range", "").startswith("bytes="))
        # A second fetch takes the cached copy without asking the server.
        fetch.fetch(url, digest, os.path.join(self.temp, "cache"))
        with open(self.log, encoding="utf-8") as stream:
            self.assertEqual(len(stream.readlines()), 2)

    def test_a_body_that_does_not_match_is_discarded(self):
        url, _ = self.serve("numpy.whl", 1000)
        with self.assertRaises(PackError) as caught:
            fetch.fetch(url, "0" * 64, os.path.join(self.temp, "cache"))
        self.assertIn("did not match its SHA-256", caught.exception.message)
        self.assertEqual(os.listdir(os.path.join(self.temp, "cache")), [])

    def test_an_input_without_a_digest_is_never_used(self):
        url, _ = self.serve("trimesh.whl", 10)
        with self.assertRaises(PackError):
            fetch.fetch(url, "", os.path.join(self.temp, "cache"))


class ImportProofTest(unittest.TestCase):
    """The import proof over small distributions: the faults it must find in a package's own
    imports, and the optional and run-time-made modules it must let pass."""

    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="imports-test-")
        self.addCleanup(shutil.rmtree, self.temp, ignore_errors=True)

    def prove(self, engine, wheels, sdists=None, optional=()):
        """The problems of an upstream module "engine" (its text) over locked wheels and source
        archives, each {(name, version): {path: text}}."""
        case = tempfile.mkdtemp(dir=self.temp)
        os.makedirs(os.path.join(case, "src", "engine"))
        with open(os.path.join(case, "src", "engine", "__init__.py"), "w", encoding="utf-8") as stream:
            stream.write(textwrap.dedent(engine))
        paths = [(stubinputs.make_wheel(case, name, version, files), name, version)
                 for (name, version), files in wheels.items()]
        for (name, version), files in (sdists or {}).items():
            path = os.path.join(case, "%s-%s.tar.gz" % (name, version))
            with tarfile.open(path, "w:gz") as bundle:
                for member, text in files.items():
                    stubinputs.add_tar_text(bundle, "%s-%s/%s" % (name, version, member), text)
            paths.append((path, name, version))
        opened = [distributions.read(path, os.path.basename(path), name, version) for path, name, version in paths]
        try:
            return imports.missing_modules([os.path.join(case, "src")], ["engine"], opened, optional)
        finally:
            for distribution in opened:
                distribution.close()

    def test_what_a_locked_package_itself_imports_must_be_locked(self):
        # torch is every pack's base: what it imports is not followed.
        torch = {("torch", "2.4.1"): {"torch/__init__.py": "import not_locked_anywhere\n"}}
        numpy = {("numpy", "1.26.4"): {"numpy/__init__.py": ""}}
        rembg = {**torch, **numpy, ("rembg", "2.0.65"): stubinputs.REMBG}
        onnxruntime = {("onnxruntime", "1.19.2"): {"onnxruntime/__init__.py": ""}}
        basicsr = {**torch, ("torchvision", "0.20.1"): stubinputs.TORCHVISION, ("basicsr", "1.4.2"): stubinputs.BASICSR}
        upscaler = """\
            import torch


            def upscale(image):
                from basicsr.archs.rrdbnet_arch import RRDBNet
                return RRDBNet
            """
        cases = [
            ("an import only the extras name", "import rembg\n", rembg, (),
             ["rembg 2.0.65 (imported at engine/__init__.py:1) imports onnxruntime at rembg/bg.py:2, "
              "which no locked package provides"]),
            ("the same with it locked", "import rembg\n", {**rembg, **onnxruntime}, (), []),
            # Found through the registry that loads every *_dataset module by name.
            ("a module the pinned version no longer has", upscaler, basicsr, (),
             ["basicsr 1.4.2 (imported at engine/__init__.py:5) imports torchvision.transforms.functional_tensor "
              "at basicsr/data/degradations.py:1, which torchvision 0.20.1 does not provide"]),
            ("the same, put in place at run time", upscaler, basicsr, ["torchvision.transforms.functional_tensor"], []),
            ("the engine importing it itself", "from torchvision.transforms.functional_tensor import rgb_to_grayscale\n",
             basicsr, (), ["torchvision.transforms.functional_tensor (imported at engine/__init__.py:1) is not in "
                           "torchvision 0.20.1"]),
        ]
        for name, engine, wheels, optional, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.prove(engine, wheels, optional=optional), expected)

    def test_what_importing_a_package_need_not_do_is_not_required(self):
        lenient = """\
            import sys
            from contextlib import suppress
            from typing import TYPE_CHECKING

            import six.moves.urllib
            import vendored.extern.jaraco
            import pkg_resources
            import built._kernels
            try:
                import fast_json as json
            except ImportError:
                import json
            else:
                import fast_json.extras
            try:
                from os import scandir
            except ImportError:
                from scandir import scandir
            with suppress(ImportError):
                import accelerator
            if sys.platform == "win32":
                import winreg_helpers
            else:
                import posix_helpers
            if TYPE_CHECKING:
                import typing_only


            def later():
                import only_when_called
            """
        wheels = {
            ("lenient", "1.0"): {"lenient/__init__.py": textwrap.dedent(lenient)},
            # A module makes its own attributes importable ...
            ("six", "1.16.0"): {"six.py": ""},
            # ... and so does a package that installs an importer for its vendored modules.
            ("vendored", "1.0"): {"vendored/__init__.py": "", "vendored/extern/__init__.py":
                                  "import sys\nsys.meta_path.append(object())\n"},
            # ... or puts its _vendor folder on sys.path before importing from it.
            ("setuptools", "80.9.0"): {"setuptools/__init__.py": "", "setuptools/_vendor/jaraco/__init__.py": "",
                                       "setuptools/_vendor/jaraco/text.py": "",
                                       "pkg_resources/__init__.py": "import sys\nsys.path.append('_vendor')\n"
                                                                    "from jaraco.text import yield_lines\n"},
        }
        # A source archive's build may make modules it does not carry.
        sdists = {("built-ext", "0.3"): {"setup.py": "", "built/__init__.py": ""}}
        self.assertEqual(self.prove("import lenient\n", wheels, sdists), [])

        needy = {("needy", "1.0"): {"needy/__init__.py": "try:\n    import fast_json\n"
                                                         "except ImportError:\n    import slow_json\n"}}
        self.assertEqual(self.prove("import needy\n", needy),
                         ["needy 1.0 (imported at engine/__init__.py:1) imports slow_json at needy/__init__.py:4, "
                          "which no locked package provides"])

    def test_the_modules_a_distribution_provides(self):
        temp = tempfile.mkdtemp(prefix="modules-test-")
        self.addCleanup(shutil.rmtree, temp, ignore_errors=True)
        pillow = stubinputs.make_wheel(temp, "Pillow", "10.1.0", {"PIL/__init__.py": ""})
        opencv = stubinputs.make_wheel(temp, "opencv_python", "4.9.0", {
            "cv2/__init__.py": "", "opencv_python-4.9.0.dist-info/top_level.txt": "cv2\n"})
        compiled = os.path.join(temp, "fastmod-1.0-cp311-cp311-linux_x86_64.whl")
        with zipfile.ZipFile(compiled, "w") as wheel:
            wheel.writestr("_fastmod.cpython-311-x86_64-linux-gnu.so", b"")
            wheel.writestr("fastmod-1.0.data/purelib/fastmod_helpers.py", "")
            wheel.writestr("fastmod-1.0.dist-info/METADATA", "Name: fastmod\n")
        source = os.path.join(temp, "torch-mcubes-0.1.0.tar.gz")
        with tarfile.open(source, "w:gz") as bundle:
            for name in ("torch-mcubes-0.1.0/setup.py", "torch-mcubes-0.1.0/src/torchmcubes/__init__.py",
                         "torch-mcubes-0.1.0/mcubes_helper.py"):
                stubinputs.add_tar_text(bundle, name, "")
        cases = [
            (pillow, ["PIL"]),
            (opencv, ["cv2"]),
            (compiled, ["_fastmod", "fastmod_helpers"]),
            (source, ["mcubes_helper", "torch_mcubes", "torchmcubes"]),
        ]
        for path, expected in cases:
            with self.subTest(os.path.basename(path)):
                project = "torch-mcubes" if path == source else None
                self.assertEqual(distributions.top_level_modules(path, os.path.basename(path), project), expected)



class RecipeTest(unittest.TestCase):
    def test_every_committed_recipe_resolves_for_the_devices_it_offers(self):
        folder = os.path.join(PACKS, "recipes")
        runners = os.path.join(os.path.dirname(PACKS), "runners")
        packs = recipe.available(folder)
        self.assertTrue(packs)
        for pack in packs:
            loaded = recipe.load(folder, pack)
            offered = sorted(loaded.get("devices", {}))
            with self.subTest(pack=pack):
                self.assertTrue(offered and set(offered) <= set(recipe.DEVICES), offered)
                self.assertTrue(os.path.isfile(os.path.join(runners, loaded["runner"])), loaded["runner"])
            for device in offered:
                with self.subTest(pack=pack, device=device):
                    resolved = recipe.resolve(loaded, device)
                    self.assertIn("torch_core", resolved["capabilities"])
                    self.assertEqual("cuda" in resolved["capabilities"], device == "cuda")
                    self.assertTrue(resolved["archiveFile"].endswith("-linux-%s.tar.gz" % device))
                    for source in [resolved["upstream"]] + resolved["extraUpstreams"]:
                        self.assertTrue(source["url"].endswith(source["commit"] + ".tar.gz"), source["url"])

    def test_recipes_that_use_rembg_pin_it_beside_an_onnxruntime(self):
        # rembg imports onnxruntime at the top but names it only in extras (since 2.0.60), so
        # every device that takes rembg takes an onnxruntime too, and rembg stays pinned.
        folder = os.path.join(PACKS, "recipes")
        for pack in recipe.available(folder):
            loaded = recipe.load(folder, pack)
            for device in sorted(loaded.get("devices", {})):
                requirements = {buildreqs.requirement_name(text): text
                                for text in recipe.resolve(loaded, device)["requirements"]}
                if "rembg" in requirements:
                    with self.subTest(pack=pack, device=device):
                        self.assertIn("==", requirements["rembg"])
                        self.assertTrue({"onnxruntime", "onnxruntime-gpu"} & set(requirements), sorted(requirements))

    def test_recipes_that_cannot_make_a_sound_lock_are_refused(self):
        def base():
            return {"pack": "engine-x", "engine": "x", "version": "1", "archive_tag": "x-1", "archive_file": "x.tar.gz",
                    "engine_modules": ["x.system"], "runner": "x_generate.py",
                    "python": {"url": "https://example.org/python.tar.gz", "sha256": "ab" * 32},
                    "upstream": {"url": "https://example.org/x.tar.gz", "commit": "c" * 40},
                    "devices": {"cuda": {}}}

        cases = [
            ("Python without a digest", lambda r: r["python"].pop("sha256"), "names no SHA-256"),
            ("a branch for a commit", lambda r: r["upstream"].update(commit="main"), "not a full commit id"),
            ("no engine modules", lambda r: r.pop("engine_modules"), "engine_modules"),
            ("a path for a runner", lambda r: r.update(runner="../x.py"), "not the file name"),
            ("an extra source named like the engine's", lambda r: r.update(extra_upstreams=[
                {"name": "source", "url": "https://example.org/y.tar.gz", "commit": "d" * 40}]), "cannot name"),
            ("a device it does not offer", lambda r: r["devices"].pop("cuda"), "has no CUDA build"),
        ]
        for name, damage, reason in cases:
            with self.subTest(name):
                broken = base()
                damage(broken)
                with self.assertRaises(PackError) as caught:
                    recipe.resolve(broken, "cuda")
                self.assertIn(reason, caught.exception.message)
        self.assertEqual(recipe.resolve(base(), "cuda")["engineModules"], ["x.system"])

    def test_the_build_requirements_of_a_source_archive(self):
        temp = tempfile.mkdtemp(prefix="buildreqs-test-")
        self.addCleanup(shutil.rmtree, temp, ignore_errors=True)

        def archive(name, files):
            path = os.path.join(temp, name)
            with tarfile.open(path, "w:gz") as bundle:
                for member, text in files.items():
                    stubinputs.add_tar_text(bundle, "top/" + member, text)
            return path

        scikit = '[build-system]\nrequires = ["scikit-build-core>=0.10", "pybind11"]\nbuild-backend = "x"\n'
        cases = [
            ("no pyproject.toml", archive("a.tar.gz", {"setup.py": ""}), "", buildreqs.LEGACY_REQUIRES),
            ("no [build-system]", archive("b.tar.gz", {"pyproject.toml": "[tool.black]\n"}), "",
             buildreqs.LEGACY_REQUIRES),
            ("its own", archive("c.tar.gz", {"pyproject.toml": scikit}), "", ["scikit-build-core>=0.10", "pybind11"]),
            ("a package in a folder", archive("d.tar.gz", {"pyproject.toml": scikit, "sub/pkg/pyproject.toml":
                                                           '[build-system]\nrequires = ["hatchling"]\n'}),
             "sub/pkg", ["hatchling"]),
        ]
        for name, path, folder, expected in cases:
            with self.subTest(name):
                self.assertEqual(buildreqs.build_requires(path, name, folder), expected)
        with self.assertRaises(PackError):
            buildreqs.build_requires(archive("e.tar.gz", {"pyproject.toml": "[build-system]\nrequires = 7\n"}), "e")
        names = [buildreqs.requirement_name(text) for text in ("scikit_build.core>=1", "Pybind11 ; python>'3'")]
        self.assertEqual(names, ["scikit-build-core", "pybind11"])

    def test_source_archives_build_after_the_ones_they_build_with(self):
        def sdist(name, *requires):
            return {"name": name, "filename": name + ".tar.gz", "kind": "sdist", "buildRequires": list(requires)}

        ordered = locker._build_order([sdist("alpha", "Beta_Tool>=2", "setuptools"), sdist("beta-tool", "gamma"),
                                       sdist("gamma", "gamma")])
        self.assertEqual([entry["name"] for entry in ordered], ["gamma", "beta-tool", "alpha"])
        with self.assertRaises(PackError):
            locker._build_order([sdist("a", "b"), sdist("b", "a")])

    def test_committed_locks_match_their_recipes(self):
        self.assertEqual(locker.stale_locks(os.path.join(PACKS, "recipes"), os.path.join(PACKS, "locks")), [])


if __name__ == "__main__":
    unittest.main()
