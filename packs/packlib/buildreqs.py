"""What a source archive needs to build: the `requires` of its pyproject.toml [build-system].

A build installs source archives with --no-build-isolation (their builds compile against the
pack's own torch), so the tools they build with must be in the lock like every other file.
The archive is only read here, never unpacked.
"""
import re
import tarfile
import zipfile

from .errors import PackError

# What a project without a [build-system] table builds with.
LEGACY_REQUIRES = ["setuptools>=40.8.0", "wheel"]


def canonical_name(name):
    return re.sub(r"[-_.]+", "-", name).lower()


def requirement_name(requirement):
    """The canonical project name a requirement text names ("scikit-build-core>=0.9" ...)."""
    match = re.match(r"\s*([A-Za-z0-9][A-Za-z0-9._-]*)", requirement)
    return canonical_name(match.group(1)) if match else ""


def _pyproject_text(archive, folder):
    """The text of <top>/<folder>/pyproject.toml in a tar or zip archive, or None."""
    wanted = [part for part in folder.split("/") if part not in ("", ".")] + ["pyproject.toml"]

    def matches(name):
        parts = [part for part in name.split("/") if part not in ("", ".")]
        return parts[1:] == wanted

    if zipfile.is_zipfile(archive):
        with zipfile.ZipFile(archive) as bundle:
            for name in bundle.namelist():
                if matches(name):
                    return bundle.read(name).decode("utf-8")
        return None
    with tarfile.open(archive, "r:*") as bundle:
        for member in bundle:
            if member.isfile() and matches(member.name):
                return bundle.extractfile(member).read().decode("utf-8")
    return None


def build_requires(archive, label, folder=""):
    """The build requirements of the project in `folder` of a source archive."""
    import tomllib  # Python 3.11; only the lock step reads source archives

    try:
        text = _pyproject_text(archive, folder)
    except (tarfile.TarError, zipfile.BadZipFile, OSError, UnicodeDecodeError) as error:
        raise PackError("The build requirements of %s cannot be read: %s" % (label, error)) from error
    if text is None:
        return list(LEGACY_REQUIRES)
    try:
        build_system = tomllib.loads(text).get("build-system")
    except tomllib.TOMLDecodeError as error:
        raise PackError("The pyproject.toml of %s is not valid TOML: %s" % (label, error)) from error
    if build_system is None:
        return list(LEGACY_REQUIRES)
    requires = build_system.get("requires", []) if isinstance(build_system, dict) else None
    if not isinstance(requires, list) or not all(isinstance(item, str) for item in requires):
        raise PackError("The [build-system] requires of %s is not a list of requirements." % label)
    return requires
