"""Unpacking inputs safely and writing the pack archive.

Inputs come from outside (a Python distribution, an upstream source archive), so unpacking
refuses every entry that could land outside its folder: absolute names, "..", links that
lead away, devices. The pack archive is written in a fixed order with fixed owners and
times, so the same pack root always gives the same bytes.
"""
import gzip
import os
import posixpath
import stat
import tarfile

from .errors import PackError

PYTHON_RELATIVE = os.path.join("bin", "python3.11")
# The time every entry of a pack archive carries (2024-01-01T00:00:00Z).
FIXED_MTIME = 1704067200


def _safe_components(name):
    """The components of an archive name, or None when it is absolute or climbs out."""
    if not name or name.startswith("/") or "\\" in name:
        return None
    parts = [part for part in name.split("/") if part not in ("", ".")]
    if any(part == ".." for part in parts):
        return None
    return parts


def _link_stays_inside(member_parts, target):
    if target.startswith("/"):
        return False
    resolved = list(member_parts[:-1])
    for part in target.split("/"):
        if part in ("", "."):
            continue
        if part == "..":
            if not resolved:
                return False
            resolved.pop()
        else:
            resolved.append(part)
    return True


def extract(archive, destination, strip_components=0):
    """Unpacks a tar archive (any compression) into `destination`, refusing unsafe entries.

    With `strip_components` 1, the archive's one top-level folder is left out (as upstream
    source archives carry "<repository>-<commit>/").
    """
    try:
        bundle = tarfile.open(archive, "r:*")
    except (tarfile.TarError, OSError) as error:
        raise PackError("%s is not a readable archive: %s" % (os.path.basename(archive), error)) from error
    with bundle:
        members = []
        for member in bundle.getmembers():
            parts = _safe_components(member.name)
            if parts is None:
                raise PackError("%s holds the unsafe entry %r; nothing is unpacked from it."
                                % (os.path.basename(archive), member.name))
            parts = parts[strip_components:]
            if not parts:
                continue
            if member.issym() and not _link_stays_inside(parts, member.linkname):
                raise PackError("%s holds a link that leads outside it (%s -> %s)."
                                % (os.path.basename(archive), member.name, member.linkname))
            if member.islnk():
                target = _safe_components(member.linkname)
                if target is None or not target[strip_components:]:
                    raise PackError("%s holds an unsafe hard link (%s)." % (os.path.basename(archive), member.name))
                member.linkname = "/".join(target[strip_components:])
            if not (member.isfile() or member.isdir() or member.issym() or member.islnk()):
                raise PackError("%s holds a special file (%s), which a pack never contains."
                                % (os.path.basename(archive), member.name))
            member.name = "/".join(parts)
            # Never restore owners or set-id bits from outside input.
            member.mode &= 0o777
            member.uid = member.gid = 0
            member.uname = member.gname = ""
            members.append(member)
        os.makedirs(destination, exist_ok=True)
        for member in members:
            if member.islnk():
                # Hard links are made from the target inside the destination.
                source = os.path.join(destination, member.linkname)
                target = os.path.join(destination, member.name)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                if os.path.lexists(target):
                    os.remove(target)
                os.link(source, target)
                continue
            bundle.extract(member, destination, set_attrs=not member.issym(), numeric_owner=True)


def find_python_root(folder):
    """The folder holding bin/python3.11: `folder` itself or one of its immediate children."""
    if os.path.exists(os.path.join(folder, PYTHON_RELATIVE)):
        return folder
    for name in sorted(os.listdir(folder)):
        child = os.path.join(folder, name)
        if os.path.isdir(child) and not os.path.islink(child) and os.path.exists(os.path.join(child, PYTHON_RELATIVE)):
            return child
    return None


def _walk_sorted(root):
    """Every path below `root`, relative, folders before their contents, in name order."""
    entries = []
    for current, folders, files in os.walk(root):
        folders.sort()
        relative = os.path.relpath(current, root)
        for name in folders + sorted(files):
            entries.append(os.path.normpath(os.path.join(relative, name)))
        # A link to a folder is an entry, never descended into.
        folders[:] = [name for name in folders if not os.path.islink(os.path.join(current, name))]
    return sorted(set(entries))


def make_pack_archive(root, archive_path, top_folder, compress=True, report=None):
    """Writes `root` as a tar archive under one top-level folder, in a fixed order."""
    entries = _walk_sorted(root)
    total = max(len(entries), 1)
    temporary = archive_path + ".partial"
    raw = open(temporary, "wb")
    try:
        stream = gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=6) if compress else raw
        with tarfile.open(fileobj=stream, mode="w", format=tarfile.PAX_FORMAT) as bundle:
            top = tarfile.TarInfo(top_folder)
            top.type = tarfile.DIRTYPE
            top.mode = 0o755
            top.mtime = FIXED_MTIME
            bundle.addfile(top)
            for index, relative in enumerate(entries):
                path = os.path.join(root, relative)
                info = bundle.gettarinfo(path, arcname=posixpath.join(top_folder, relative.replace(os.sep, "/")))
                info.uid = info.gid = 0
                info.uname = info.gname = ""
                info.mtime = FIXED_MTIME
                if info.isdir():
                    info.mode = 0o755
                elif info.isfile():
                    info.mode = 0o755 if info.mode & stat.S_IXUSR else 0o644
                if info.isfile():
                    with open(path, "rb") as data:
                        bundle.addfile(info, data)
                else:
                    bundle.addfile(info)
                if report:
                    report((index + 1) / total)
        if stream is not raw:
            stream.close()
    finally:
        raw.close()
    os.replace(temporary, archive_path)
