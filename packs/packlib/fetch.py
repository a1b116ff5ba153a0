"""Fetching inputs by path or URL, each checked against its SHA-256.

A fetched file lives in the cache folder under its digest, so a build that stops (a dropped
connection, a cancel) and starts again only fetches what it lacks; a half-fetched file goes
on from where it stopped. Nothing is ever used before its digest matched.
"""
import hashlib
import os
import shutil
import time
import urllib.error
import urllib.parse
import urllib.request

from .errors import PackError

CHUNK = 1024 * 1024
TIMEOUT_SECONDS = 60
# Waits between the tries of one download after the connection dropped.
RETRY_WAITS = (2, 5, 10)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(CHUNK), b""):
            digest.update(block)
    return digest.hexdigest()


def is_hex_digest(text):
    return isinstance(text, str) and len(text) == 64 and all(c in "0123456789abcdef" for c in text)


def local_path(address):
    """The file an address names on this computer: a plain path or a file: URL; else None."""
    parsed = urllib.parse.urlparse(address)
    if parsed.scheme == "file":
        return urllib.request.url2pathname(parsed.path)
    if not parsed.scheme:
        return address
    return None


def file_name(address):
    """The last component of an address, without a query, percent-decoded."""
    path = urllib.parse.urlparse(address).path if local_path(address) is None else local_path(address)
    name = urllib.parse.unquote(os.path.basename(path.rstrip("/")))
    if not name or name in (".", ".."):
        raise PackError("The address %s names no file." % address)
    return name


def fetch(address, sha256, cache_dir, report=None, label=None):
    """Returns the path of a verified copy of `address`, fetching it into `cache_dir` if needed.

    `report(done_bytes, total_bytes)` follows a download. `sha256` must be given: an input
    without a digest is never used.
    """
    expected = (sha256 or "").lower()
    label = label or file_name(address)
    if not is_hex_digest(expected):
        raise PackError("%s has no SHA-256 to check it against, so it is not used." % label)
    os.makedirs(cache_dir, exist_ok=True)
    cached = os.path.join(cache_dir, expected)
    if os.path.exists(cached):
        if sha256_of(cached) == expected:
            return cached
        os.remove(cached)

    source = local_path(address)
    partial = cached + ".part"
    if source is not None:
        if not os.path.isfile(source):
            raise PackError("%s is missing: %s" % (label, source))
        shutil.copyfile(source, partial)
    else:
        _download(address, partial, report)

    actual = sha256_of(partial)
    if actual != expected:
        os.remove(partial)
        raise PackError("%s did not match its SHA-256 (expected %s, got %s); it was discarded."
                        % (label, expected, actual))
    os.replace(partial, cached)
    return cached


def _download(url, partial, report):
    for attempt in range(len(RETRY_WAITS) + 1):
        try:
            _download_once(url, partial, report)
            return
        except urllib.error.HTTPError as error:
            if error.code == 416:  # the part on disk is already whole
                return
            raise PackError("The server answered %d %s for %s." % (error.code, error.reason, url)) from error
        except (urllib.error.URLError, OSError, ConnectionError) as error:
            if attempt == len(RETRY_WAITS):
                reason = getattr(error, "reason", error)
                raise PackError("Could not download %s: %s" % (url, reason)) from error
            time.sleep(RETRY_WAITS[attempt])


def _download_once(url, partial, report):
    have = os.path.getsize(partial) if os.path.exists(partial) else 0
    request = urllib.request.Request(url, headers={"User-Agent": "sculptory-packs"})
    if have:
        request.add_header("Range", "bytes=%d-" % have)
    with urllib.request.urlopen(request, timeout=TIMEOUT_SECONDS) as response:
        resumed = have and response.status == 206
        if not resumed:
            have = 0
        length = response.headers.get("Content-Length")
        total = have + int(length) if length and length.isdigit() else 0
        with open(partial, "ab" if resumed else "wb") as out:
            done = have
            while True:
                # What has arrived, up to a chunk: a slow connection still makes progress on disk.
                block = response.read1(CHUNK)
                if not block:
                    break
                out.write(block)
                done += len(block)
                if report:
                    report(done, total)
        if total and done < total:
            raise ConnectionError("the connection closed after %d of %d bytes" % (done, total))


def fetch_and_record(address, cache_dir, expected=None, report=None, label=None):
    """For the lock step: fetches `address` and returns (path, sha256, size).

    The lock step is where digests are first written down, so an input without a known
    digest is taken as it is and its digest recorded; one with a known digest (given by the
    recipe, or listed by the package index) must match it.
    """
    label = label or file_name(address)
    expected = (expected or "").lower() or None
    if expected is not None:
        path = fetch(address, expected, cache_dir, report, label)
        return path, expected, os.path.getsize(path)
    os.makedirs(cache_dir, exist_ok=True)
    partial = os.path.join(cache_dir, "incoming-" + hashlib.sha256(address.encode("utf-8")).hexdigest() + ".part")
    source = local_path(address)
    if source is not None:
        if not os.path.isfile(source):
            raise PackError("%s is missing: %s" % (label, source))
        shutil.copyfile(source, partial)
    else:
        # Nothing of an earlier try is reused: what the address serves now is what is locked.
        if os.path.exists(partial):
            os.remove(partial)
        _download(address, partial, report)
    actual = sha256_of(partial)
    final = os.path.join(cache_dir, actual)
    os.replace(partial, final)
    return final, actual, os.path.getsize(final)
