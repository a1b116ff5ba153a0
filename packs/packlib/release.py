"""Release records and the data file the application reads.

A build writes <archiveTag>.release.json beside the archive: what the release server must
serve and the digest the application checks it against. The release step folds records
into data/engine-packs.json, which ships with the program: the release server's address and
the SHA-256 of every published pack archive, by archive tag.
"""
import json
import os

from .errors import PackError
from .fetch import is_hex_digest

DATA_KEYS = ("releaseServer", "checksums")


def write_record(lock, archive, sha256, out_dir):
    record = {
        "pack": lock["pack"], "device": lock["device"], "engine": lock["engine"],
        "archiveTag": lock["archiveTag"], "archiveFile": os.path.basename(archive),
        "sha256": sha256, "size": os.path.getsize(archive),
        "version": lock["version"], "packVersion": lock["packVersion"], "capabilities": lock["capabilities"],
        # Where the release server keeps it, below its base address.
        "path": "releases/download/%s/%s" % (lock["archiveTag"], os.path.basename(archive)),
    }
    path = os.path.join(out_dir, lock["archiveTag"] + ".release.json")
    _write_json(record, path)
    return path


def read_data_file(path):
    if not os.path.exists(path):
        return {"releaseServer": "", "checksums": {}}
    try:
        with open(path, "r", encoding="utf-8") as stream:
            data = json.load(stream)
    except (OSError, ValueError) as error:
        raise PackError("%s cannot be read: %s" % (path, error)) from error
    if not isinstance(data, dict) or not isinstance(data.get("releaseServer", ""), str) \
            or not isinstance(data.get("checksums", {}), dict):
        raise PackError("%s is not an engine-pack data file." % path)
    return {"releaseServer": data.get("releaseServer", ""), "checksums": dict(data.get("checksums", {}))}


def update_data_file(path, server, record_paths):
    """Sets the release server (when given) and the checksum of every record's archive."""
    data = read_data_file(path)
    if server is not None:
        if server and not server.startswith(("https://", "http://")):
            raise PackError("The release server %r is not an http(s) address." % server)
        data["releaseServer"] = server.rstrip("/")
    for record_path in record_paths:
        try:
            with open(record_path, "r", encoding="utf-8") as stream:
                record = json.load(stream)
        except (OSError, ValueError) as error:
            raise PackError("The release record %s cannot be read: %s" % (record_path, error)) from error
        if not isinstance(record.get("archiveTag"), str) or not is_hex_digest(record.get("sha256")):
            raise PackError("%s is not a release record." % record_path)
        data["checksums"][record["archiveTag"]] = record["sha256"]
    _write_json(data, path)
    return data


def _write_json(value, path):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as stream:
        json.dump(value, stream, indent=2, sort_keys=True)
        stream.write("\n")
    os.replace(temporary, path)
