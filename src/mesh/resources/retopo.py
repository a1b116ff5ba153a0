"""Rebuilds a model as clean quads inside Blender, with Blender's QuadriFlow remesher.

Run headless by the application:

    blender -b --factory-startup -noaudio --python-exit-code 1 -P retopo.py -- SOURCE OBJ FACES

SOURCE is the model (GLB or glTF), OBJ the quad mesh to write and FACES the number of faces
to aim for. Progress goes to standard output as "PROGRESS preparing" and "PROGRESS remeshing";
a failure ends with exit status 1 after a last line that says why. The quads are written in
the model's own units and axes (Y up), without materials or texture coordinates: this script
does not rebake the texture.

QuadriFlow needs a closed, consistently wound surface, which generated and scanned models
rarely are, so the model is first rebuilt as one closed surface by Blender's voxel remesh.
Both work on the model scaled to a fixed size: QuadriFlow refuses edges shorter than a
ten-thousandth of a unit, which the voxel surface of a small model has many of.
"""
import sys

import bmesh
import bpy

# Blender's glTF importer still names numpy.bool, which newer NumPy releases dropped.
import numpy

if "bool" not in vars(numpy):
    numpy.bool = numpy.bool_

# The model's largest extent while it is remeshed, in Blender units.
WORKING_SIZE = 100.0
# Voxels along the largest extent: enough for QuadriFlow to have several input faces for
# every face it makes, few enough to keep the remesh quick.
MIN_VOXELS = 128
MAX_VOXELS = 256
# QuadriFlow lands below its target on thin shapes; a result below this share of the target
# is made once more with a target raised to match.
RETRY_BELOW = 0.7


class Failure(Exception):
    """A reason the run cannot go on, printed as the run's last line."""


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if len(argv) != 3 or not argv[2].isdigit() or int(argv[2]) < 1:
        raise Failure("Usage: retopo.py -- SOURCE OBJ FACES")
    return argv[0], argv[1], int(argv[2])


def load(source):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    lower = source.lower()
    if lower.endswith(".glb") or lower.endswith(".gltf"):
        bpy.ops.import_scene.gltf(filepath=source)
    elif lower.endswith(".obj"):
        bpy.ops.wm.obj_import(filepath=source)
    else:
        raise Failure("Only GLB, glTF and OBJ models can be rebuilt.")
    meshes = [item for item in bpy.context.scene.objects if item.type == "MESH" and len(item.data.polygons) > 0]
    if not meshes:
        raise Failure("The model has no surface to rebuild.")
    bpy.ops.object.select_all(action="DESELECT")
    for item in meshes:
        item.select_set(True)
    bpy.context.view_layer.objects.active = meshes[0]
    if len(meshes) > 1:
        bpy.ops.object.join()
    model = bpy.context.view_layer.objects.active
    # Parents and transforms are baked in, so the vertices hold world positions.
    bpy.ops.object.parent_clear(type="CLEAR_KEEP_TRANSFORM")
    bpy.ops.object.transform_apply(location=True, rotation=True, scale=True)
    return model


def largest_extent(model):
    return max(model.dimensions)


def scale(model, factor):
    mesh = bmesh.new()
    mesh.from_mesh(model.data)
    bmesh.ops.scale(mesh, vec=(factor, factor, factor), verts=mesh.verts)
    mesh.to_mesh(model.data)
    mesh.free()
    model.data.update()


def quadriflow(model, faces):
    """Remeshes the model's closed surface as quads; returns how many faces it made."""
    before = len(model.data.polygons)
    result = bpy.ops.object.quadriflow_remesh(
        target_faces=faces, use_mesh_symmetry=False, use_preserve_sharp=False, use_preserve_boundary=False,
        smooth_normals=False, seed=0)
    polygons = model.data.polygons
    quads = sum(1 for polygon in polygons if len(polygon.vertices) == 4)
    # A refusal is reported as a warning and leaves the surface as it was.
    if "FINISHED" not in result or len(polygons) == before or quads < len(polygons) // 2:
        raise Failure("QuadriFlow could not rebuild this shape as quads.")
    return len(polygons)


def remesh(model, faces):
    extent = largest_extent(model)
    if not extent > 0:
        raise Failure("The model is flat or empty, so it has no surface to rebuild.")
    factor = WORKING_SIZE / extent
    scale(model, factor)
    voxels = min(MAX_VOXELS, max(MIN_VOXELS, int(1.5 * faces ** 0.5)))
    model.data.remesh_voxel_size = WORKING_SIZE / voxels
    model.data.remesh_voxel_adaptivity = 0.0
    bpy.ops.object.voxel_remesh()
    if len(model.data.polygons) == 0:
        raise Failure("The model is too thin to enclose a volume.")
    voxel_surface = model.data.copy()
    made = quadriflow(model, faces)
    if made < RETRY_BELOW * faces:
        surface = model.data
        model.data = voxel_surface.copy()
        bpy.data.meshes.remove(surface)
        quadriflow(model, min(2 * faces, int(faces * faces / made)))
    bpy.data.meshes.remove(voxel_surface)
    scale(model, 1.0 / factor)


def save(model, target):
    bpy.ops.object.select_all(action="DESELECT")
    model.select_set(True)
    bpy.ops.wm.obj_export(
        filepath=target, export_selected_objects=True, export_materials=False, export_uv=False,
        export_normals=False, forward_axis="NEGATIVE_Z", up_axis="Y")


def main():
    try:
        source, target, faces = arguments()
        say("PROGRESS preparing")
        model = load(source)
        say("PROGRESS remeshing %d faces" % faces)
        remesh(model, faces)
        save(model, target)
        say("Wrote %d faces." % len(model.data.polygons))
    except Failure as failure:
        say(str(failure))
        sys.exit(1)


main()
