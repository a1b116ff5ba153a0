"""A stand-in for trimesh's Trimesh: a small mesh that exports itself as a real GLB."""

import json
import os
import struct


class Trimesh:
    def __init__(self, vertices=None, faces=None, vertex_colors=None, visual=None, process=True):
        self.vertices = [list(map(float, v)) for v in (vertices if vertices is not None else [])]
        self.faces = [list(map(int, f)) for f in (faces if faces is not None else [])]
        self.vertex_colors = vertex_colors
        self.visual = visual
        self.transforms = []

    def apply_transform(self, matrix):
        rows = [list(map(float, row)) for row in matrix]
        self.transforms.append(rows)
        self.vertices = [[sum(rows[r][c] * (v + [1.0])[c] for c in range(4)) for r in range(3)]
                         for v in self.vertices]
        return self

    def export(self, file_obj=None, file_type=None, **kwargs):
        if file_type not in (None, "glb"):
            raise ValueError("the stub writes GLB only, not %s" % file_type)
        data = _glb(self.vertices, self.faces)
        if os.environ.get("STUB_BROKEN_GLB"):
            data = data[:len(data) // 2]
        if file_obj is None:
            return data
        with open(file_obj, "wb") as out:
            out.write(data)
        return None


def _glb(vertices, faces):
    points = b"".join(struct.pack("<3f", *v) for v in vertices)
    indices = b"".join(struct.pack("<3I", *f) for f in faces)
    lows = [min(v[i] for v in vertices) for i in range(3)]
    highs = [max(v[i] for v in vertices) for i in range(3)]
    gltf = {"asset": {"version": "2.0", "generator": "stub trimesh"},
            "buffers": [{"byteLength": len(points) + len(indices)}],
            "bufferViews": [{"buffer": 0, "byteLength": len(points)},
                            {"buffer": 0, "byteOffset": len(points), "byteLength": len(indices)}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": len(vertices), "type": "VEC3",
                           "min": lows, "max": highs},
                          {"bufferView": 1, "componentType": 5125, "count": 3 * len(faces), "type": "SCALAR"}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
            "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0}
    text = json.dumps(gltf).encode()
    text += b" " * (-len(text) % 4)
    body = points + indices
    return (struct.pack("<III", 0x46546C67, 2, 28 + len(text) + len(body))
            + struct.pack("<II", len(text), 0x4E4F534A) + text
            + struct.pack("<II", len(body), 0x004E4942) + body)


def tetrahedron():
    """Four corners of a unit tetrahedron, four triangles."""
    return Trimesh([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], [[0, 2, 1], [0, 1, 3], [0, 3, 2], [1, 2, 3]])
