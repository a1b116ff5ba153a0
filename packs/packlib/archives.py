"""Unpacking inputs safely and writing the pack archive.

Inputs come from outside (a Python distribution, an upstream source archive), so unpacking
refuses every entry that could land outside its folder: absolute names, "..", members below
a link, links that lead away in the finished tree, hard links to anything but a regular
file unpacked before them, FIFOs and devices. The pack archive is written in a fixed order with fixed owners and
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


# How deep links may lead through links, and how many one resolution may follow in all,
# before it counts as a loop (a hostile archive could make the work grow without end).
MAX_LINK_DEPTH = 40
MAX_LINKS_FOLLOWED = 1000


def _resolve_inside(start, target, links, depth=0, budget=None):
    """Where `target`, read from the folder `start`, leads in the finished tree, following the
    archive's own links; None when it leaves the tree (or loops)."""
    budget = budget if budget is not None else [MAX_LINKS_FOLLOWED]
    if target.startswith("/") or depth > MAX_LINK_DEPTH:
        return None
    current = list(start)
    for part in target.split("/"):
        if part in ("", "."):
            continue
        if part == "..":
            if not current:
                return None
            current.pop()
            continue
        current.append(part)
        followed = links.get(tuple(current))
        if followed is not None:
            budget[0] -= 1
            if budget[0] < 0:
                return None
            current = _resolve_inside(current[:-1], followed, links, depth + 1, budget)
            if current is None:
                return None
    return current


def _kind_of(member):
    if member.isdir():
        return "folder"
    if member.isfile():
        return "file"
    if member.issym():
        return "symlink"
    if member.islnk():
        return "hardlink"
    if member.isfifo():
        return "a FIFO"
    if member.ischr() or member.isblk():
        return "a device file"
    return "an entry of an unknown kind"


def _plan(bundle, archive_name, strip_components):
    """Checks every member before anything is written; returns [(kind, parts, member, link)].

    A member must not lie under one of the archive's own links (extraction would follow
    it), every link must lead to a place inside the finished tree, and a hard link must
    name a regular file the archive made before it.
    """
    plan = []
    kinds = {}
    links = {}
    for member in bundle.getmembers():
        parts = _safe_components(member.name)
        if parts is None:
            raise PackError("%s holds the entry %r, which would land outside its folder; nothing is unpacked from it."
                            % (archive_name, member.name))
        parts = tuple(parts[strip_components:])
        if not parts:
            continue
        kind = _kind_of(member)
        if kind not in ("folder", "file", "symlink", "hardlink"):
            raise PackError("%s holds %s (%s), which a pack never contains; nothing is unpacked from it."
                            % (archive_name, kind, member.name))
        for depth in range(1, len(parts)):
            above = kinds.setdefault(parts[:depth], "folder")
            if above in ("file", "hardlink"):
                raise PackError("%s holds %s under %s, which is not a folder; nothing is unpacked from it."
                                % (archive_name, member.name, "/".join(parts[:depth])))
        if parts in kinds and not (kind == "folder" and kinds[parts] == "folder"):
            raise PackError("%s holds %s twice; nothing is unpacked from it." % (archive_name, member.name))
        link = None
        if kind == "symlink":
            link = member.linkname
            links[parts] = link
        elif kind == "hardlink":
            target = _safe_components(member.linkname)
            target = tuple(target[strip_components:]) if target is not None else ()
            if kinds.get(target) not in ("file", "hardlink"):
                raise PackError("%s holds a hard link (%s -> %s) to something other than a regular file it holds "
                                "before it; nothing is unpacked from it." % (archive_name, member.name,
                                                                            member.linkname))
            link = target
        elif kind == "folder" and parts in kinds:
            continue
        kinds[parts] = kind
        plan.append((kind, parts, member, link))
    # A member below a link that comes later in the archive would be written through it too.
    for kind, parts, member, _ in plan:
        for depth in range(1, len(parts)):
            if kinds.get(parts[:depth]) == "symlink":
                raise PackError("%s holds %s under the link %s; nothing is unpacked from it."
                                % (archive_name, member.name, "/".join(parts[:depth])))
    for parts, target in links.items():
        if _resolve_inside(list(parts[:-1]), target, links) is None:
            raise PackError("%s holds a link that leads outside it, or through too many links (%s -> %s); "
                            "nothing is unpacked from it." % (archive_name, "/".join(parts), target))
    return plan


def _open_folder(root_fd, parts, create):
    """A descriptor of the folder `parts` below `root_fd`, never passing through a link."""
    fd = os.dup(root_fd)
    try:
        for part in parts:
            if create:
                try:
                    os.mkdir(part, 0o755, dir_fd=fd)
                except FileExistsError:
                    pass
            child = os.open(part, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=fd)
            os.close(fd)
            fd = child
        return fd
    except BaseException:
        os.close(fd)
        raise


def _write_file(bundle, member, folder_fd, name):
    try:
        os.unlink(name, dir_fd=folder_fd)
    except FileNotFoundError:
        pass
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600, dir_fd=folder_fd)
    with os.fdopen(fd, "wb") as out:
        source = bundle.extractfile(member)
        for block in iter(lambda: source.read(1024 * 1024), b""):
            out.write(block)
        # Never restore owners or set-id bits from outside input.
        os.fchmod(out.fileno(), member.mode & 0o777 | 0o600)
        os.utime(out.fileno(), (member.mtime, member.mtime))


def plain_folder(root, relative):
    """Makes root/relative (a "/"-separated path) without passing through a link and returns
    it: an upstream source unpacked inside another must not follow a link that one holds."""
    parts = [part for part in relative.split("/") if part]
    os.makedirs(root, exist_ok=True)
    root_fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.close(_open_folder(root_fd, parts, create=True))
    except OSError as error:
        raise PackError("%s cannot be made inside %s without following a link: %s" % (relative, root, error)) from error
    finally:
        os.close(root_fd)
    return os.path.join(root, *parts)


def extract(archive, destination, strip_components=0):
    """Unpacks a tar archive (any compression) into `destination`, refusing unsafe entries.

    Every member is checked before anything is written. Files are written through folder
    descriptors opened without following links, and the archive's symbolic links are made
    last, so extraction never writes through a link, its own or one already there.

    With `strip_components` 1, the archive's one top-level folder is left out (as upstream
    source archives carry "<repository>-<commit>/").
    """
    name = os.path.basename(archive)
    try:
        bundle = tarfile.open(archive, "r:*")
    except (tarfile.TarError, OSError) as error:
        raise PackError("%s is not a readable archive: %s" % (name, error)) from error
    with bundle:
        try:
            plan = _plan(bundle, name, strip_components)
        except tarfile.TarError as error:
            raise PackError("%s is not a readable archive: %s" % (name, error)) from error
        os.makedirs(destination, exist_ok=True)
        root_fd = os.open(destination, os.O_RDONLY | os.O_DIRECTORY)
        folder_modes = []
        try:
            for kind, parts, member, link in plan:
                if kind == "symlink":
                    continue
                if kind == "folder":
                    os.close(_open_folder(root_fd, parts, create=True))
                    folder_modes.append((parts, member.mode & 0o777 | 0o700))
                    continue
                folder_fd = _open_folder(root_fd, parts[:-1], create=True)
                try:
                    if kind == "file":
                        _write_file(bundle, member, folder_fd, parts[-1])
                    else:
                        source_fd = _open_folder(root_fd, link[:-1], create=False)
                        try:
                            os.link(link[-1], parts[-1], src_dir_fd=source_fd, dst_dir_fd=folder_fd,
                                    follow_symlinks=False)
                        finally:
                            os.close(source_fd)
                finally:
                    os.close(folder_fd)
            for kind, parts, member, link in plan:
                if kind != "symlink":
                    continue
                folder_fd = _open_folder(root_fd, parts[:-1], create=True)
                try:
                    os.symlink(link, parts[-1], dir_fd=folder_fd)
                finally:
                    os.close(folder_fd)
            for parts, mode in folder_modes:
                folder_fd = _open_folder(root_fd, parts, create=False)
                try:
                    os.fchmod(folder_fd, mode)
                finally:
                    os.close(folder_fd)
        except (OSError, tarfile.TarError) as error:
            raise PackError("%s could not be unpacked into %s: %s" % (name, destination, error)) from error
        finally:
            os.close(root_fd)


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
