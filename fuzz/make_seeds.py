#!/usr/bin/env python3
"""Writes the fuzz targets' starting inputs: one small, well-formed file or two per target,
into OUT/<target>/. Run by the build; run by hand with the output folder as argument."""

import base64
import io
import json
import os
import struct
import sys
import zipfile

TRIANGLE = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)


def write(out, target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def zipped(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buffer.getvalue()


def gltf_document(uri):
    return {
        "asset": {"version": "2.0"},
        "buffers": [{"byteLength": 42, **({"uri": uri} if uri else {})}],
        "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
            {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"},
        ],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
        "nodes": [{"children": [1], "translation": [1, 2, 3]}, {"mesh": 0, "scale": [2, 2, 2]}],
        "scenes": [{"nodes": [0]}],
        "scene": 0,
    }


def main(out):
    here = os.path.dirname(os.path.abspath(__file__))
    fixtures = os.path.join(here, "..", "tests", "fixtures", "scene", "usdc")
    buffer = TRIANGLE + struct.pack("<3H", 0, 1, 2)

    write(out, "fuzz_obj", "object.obj",
          "mtllib m.mtl\no a\nv 0 0 0\nv 1 0 0\nv 0 1 0 1 0 0\nvt 0 0\nvn 0 0 1\nusemtl red\n"
          "f 1/1/1 2/1/1 3/1/1\ng b\ns 1\nf -1 -2 -3 1\nl 1 2\n")
    write(out, "fuzz_stl", "ascii.stl",
          "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
          "endloop\nendfacet\nendsolid s\n")
    write(out, "fuzz_stl", "binary.stl", b" " * 80 + struct.pack("<I", 1) + struct.pack("<3f", 0, 0, 1) + TRIANGLE + b"\0\0")
    ply_header = ("ply\nformat {} 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                  "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                  "element face 1\nproperty list uchar int vertex_indices\nend_header\n")
    write(out, "fuzz_ply", "ascii.ply", ply_header.format("ascii") + "0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n3 0 1 2\n")
    vertices = b"".join(struct.pack("<3f3B", *p) for p in [(0, 0, 0, 255, 0, 0), (1, 0, 0, 0, 255, 0), (0, 1, 0, 0, 0, 255)])
    write(out, "fuzz_ply", "binary.ply", ply_header.format("binary_little_endian").encode() + vertices + struct.pack("<B3i", 3, 0, 1, 2))

    model = ('<?xml version="1.0" encoding="UTF-8"?>\n<model unit="millimeter" '
             'xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"><resources>'
             '<basematerials id="9"><base name="red" displaycolor="#FF0000"/></basematerials>'
             '<object id="1" type="model" pid="9" pindex="0"><mesh><vertices><vertex x="0" y="0" z="0"/>'
             '<vertex x="10" y="0" z="0"/><vertex x="0" y="10" z="0"/></vertices><triangles>'
             '<triangle v1="0" v2="1" v3="2"/></triangles></mesh></object>'
             '<object id="2" type="model"><components><component objectid="1" transform="1 0 0 0 1 0 0 0 1 5 0 0"/>'
             '</components></object></resources><build><item objectid="2"/><item objectid="1"/></build></model>')
    rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
            'relationships"><Relationship Target="/3D/3dmodel.model" Id="rel0" '
            'Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>')
    write(out, "fuzz_3mf", "part.3mf", zipped([("[Content_Types].xml", "<Types/>"), ("_rels/.rels", rels), ("3D/3dmodel.model", model)]))

    uri = "data:application/octet-stream;base64," + base64.b64encode(buffer).decode()
    write(out, "fuzz_gltf", "triangle.gltf", json.dumps(gltf_document(uri)))
    text = json.dumps(gltf_document(None)).encode()
    text += b" " * (-len(text) % 4)
    binary = buffer + b"\0" * (-len(buffer) % 4)
    glb = (struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(binary), 0x004E4942) + binary)
    write(out, "fuzz_glb", "triangle.glb", b"glTF" + struct.pack("<II", 2, 12 + len(glb)) + glb)

    usda = ('#usda 1.0\n(\n    defaultPrim = "Root"\n    metersPerUnit = 0.01\n    upAxis = "Z"\n)\n\n'
            'def Xform "Root"\n{\n    def Mesh "Tri" (\n        prepend apiSchemas = ["MaterialBindingAPI"]\n    )\n    {\n'
            '        int[] faceVertexCounts = [3]\n        int[] faceVertexIndices = [0, 1, 2]\n'
            '        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n'
            '        texCoord2f[] primvars:st = [(0, 0), (1, 0), (0, 1)] (\n            interpolation = "vertex"\n        )\n'
            '        rel material:binding = </Root/Materials/Red>\n'
            '        matrix4d xformOp:transform = ( (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1) )\n'
            '        uniform token[] xformOpOrder = ["xformOp:transform"]\n    }\n'
            '    def Scope "Materials"\n    {\n        def Material "Red"\n        {\n'
            '            token outputs:surface.connect = </Root/Materials/Red/Surface.outputs:surface>\n'
            '            def Shader "Surface"\n            {\n                uniform token info:id = "UsdPreviewSurface"\n'
            '                color3f inputs:diffuseColor = (1, 0, 0)\n                token outputs:surface\n'
            '            }\n        }\n    }\n}\n')
    write(out, "fuzz_usda", "triangle.usda", usda)
    write(out, "fuzz_usdz", "triangle.usdz", zipped([("model.usda", usda)]))
    # Binary layers: two of the test fixtures, written by another tool.
    for name in ("01_cube_normals_st.usdc", "03_xform_hierarchy.usdc"):
        with open(os.path.join(fixtures, name), "rb") as f:
            write(out, "fuzz_usdc", name, f.read())

    job = {"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "createdAt": "2026-01-01T00:00:00Z", "status": "completed",
           "glbPath": "model.glb", "inputImagePath": "input.png"}
    manifest = json.dumps({"formatVersion": 1, "appVersion": "0.1.0", "job": job}, indent=2)
    write(out, "fuzz_project_archive", "project.sculptory",
          zipped([("project.json", manifest), ("model.glb", b"glTF" + struct.pack("<II", 2, 12 + len(glb)) + glb)]))

    lines = ['{"job_id":"job-1","type":"job_started"}',
             '{"message":"Loading","stage":"loading_model","type":"stage_started"}',
             '{"message":"Sampling","percent":42,"stage":"generating_structure","stage_percent":65,"type":"progress"}',
             '{"kind":"glb","path":"\\/tmp\\/job\\/model.glb","type":"artifact"}',
             'plain log text', '{"message":"Out of memory","recoverable":true,"type":"error"}',
             '{"duration_seconds":84.3,"type":"job_finished"}']
    write(out, "fuzz_event_stream", "run.txt", "\n".join(lines) + "\n")

    history = [dict(job, name="Teapot", preset="fast", seed=42, backendID="triposr", runtimeSeconds=84.3,
                    jobFolderPath="/w/jobs/job-1", meshStats={"triangles": 1000, "textureSize": 1024,
                                                                "fileSizeBytes": 4400000},
                    outputMode="arWeb", imported=False),
               {"id": "job-2", "name": "Vase \u00ab bleu \u00bb", "createdAt": "2026-01-02T03:04:05.678+01:00",
                "status": "failed", "errorMessage": "Out of memory"}]
    write(out, "fuzz_job_history", "history.json", json.dumps(history, indent=2))
    write(out, "fuzz_job_history", "compact.json", json.dumps(history, separators=(",", ":"), ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
