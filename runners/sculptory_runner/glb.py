"""GLB files: a writer for meshes an engine hands over as plain arrays, and the check every
model file passes before it becomes the job's output.

The writer makes one indexed triangle primitive with positions, optional per-vertex
colours and no material beyond glTF's default, which is all an untextured engine output
needs. Textured meshes are exported by the engine's own mesh library.
"""

import json
import struct

import numpy

_MAGIC = 0x46546C67  # "glTF"
_JSON_CHUNK = 0x4E4F534A
_BIN_CHUNK = 0x004E4942
_FLOAT, _UNSIGNED_BYTE, _UNSIGNED_INT = 5126, 5121, 5125
_ARRAY_BUFFER, _ELEMENT_ARRAY_BUFFER = 34962, 34963


def _padded(data, fill):
    return data + fill * (-len(data) % 4)


def glb_bytes(positions, triangles, colors=None):
    """A GLB of one mesh. `positions` is (n, 3), `triangles` (m, 3) indices into it and
    `colors`, when given, (n, 3) or (n, 4) in 0-1 or 0-255."""
    positions = numpy.ascontiguousarray(numpy.asarray(positions, dtype="<f4").reshape(-1, 3))
    triangles = numpy.ascontiguousarray(numpy.asarray(triangles).reshape(-1, 3).astype("<u4"))
    if len(positions) == 0 or len(triangles) == 0:
        raise ValueError("the mesh is empty")
    if int(triangles.max()) >= len(positions):
        raise ValueError("a triangle names a vertex the mesh does not have")
    if not numpy.isfinite(positions).all():
        raise ValueError("the mesh has vertices at infinity or not a number")

    views, accessors, blob = [], [], b""

    def add(data, target, accessor):
        nonlocal blob
        views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(data), "target": target})
        accessor["bufferView"] = len(views) - 1
        accessors.append(accessor)
        blob = _padded(blob + data, b"\0")
        return len(accessors) - 1

    attributes = {"POSITION": add(positions.tobytes(), _ARRAY_BUFFER, {
        "componentType": _FLOAT, "count": len(positions), "type": "VEC3",
        "min": positions.min(axis=0).tolist(), "max": positions.max(axis=0).tolist()})}
    if colors is not None:
        colors = numpy.asarray(colors)
        if colors.shape[0] != len(positions) or colors.ndim != 2 or colors.shape[1] not in (3, 4):
            raise ValueError("the colours do not match the vertices")
        scale = 1.0 if colors.dtype.kind == "f" and colors.max(initial=0) <= 1.0 else 255.0
        rgba = numpy.ones((len(positions), 4))
        rgba[:, :colors.shape[1]] = colors / scale
        rgba = numpy.ascontiguousarray((numpy.clip(rgba, 0, 1) * 255 + 0.5).astype("u1"))
        attributes["COLOR_0"] = add(rgba.tobytes(), _ARRAY_BUFFER, {
            "componentType": _UNSIGNED_BYTE, "normalized": True, "count": len(rgba), "type": "VEC4"})
    indices = add(triangles.tobytes(), _ELEMENT_ARRAY_BUFFER, {
        "componentType": _UNSIGNED_INT, "count": triangles.size, "type": "SCALAR"})

    document = {
        "asset": {"version": "2.0", "generator": "Sculptory runner"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": attributes, "indices": indices, "mode": 4}]}],
        "accessors": accessors,
        "bufferViews": views,
        "buffers": [{"byteLength": len(blob)}],
    }
    text = _padded(json.dumps(document, separators=(",", ":")).encode("utf-8"), b" ")
    length = 12 + 8 + len(text) + 8 + len(blob)
    return b"".join([struct.pack("<III", _MAGIC, 2, length),
                     struct.pack("<II", len(text), _JSON_CHUNK), text,
                     struct.pack("<II", len(blob), _BIN_CHUNK), blob])


def check_glb(path):
    """Raises ValueError unless the file is a whole binary glTF 2.0 with at least one mesh."""
    with open(path, "rb") as file:
        header = file.read(12)
        if len(header) < 12:
            raise ValueError("%s is too short to be a GLB" % path)
        magic, version, length = struct.unpack("<III", header)
        if magic != _MAGIC or version != 2:
            raise ValueError("%s is not a binary glTF 2.0 file" % path)
        chunk = file.read(8)
        if len(chunk) < 8:
            raise ValueError("%s ends before its JSON chunk" % path)
        chunk_length, chunk_type = struct.unpack("<II", chunk)
        if chunk_type != _JSON_CHUNK:
            raise ValueError("%s does not start with a JSON chunk" % path)
        document = json.loads(file.read(chunk_length).decode("utf-8"))
        file.seek(0, 2)
        if file.tell() < length:
            raise ValueError("%s is cut short (%d of %d bytes)" % (path, file.tell(), length))
    if not document.get("meshes"):
        raise ValueError("%s holds no mesh" % path)
