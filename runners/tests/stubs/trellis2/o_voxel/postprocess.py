"""Stand-in for o_voxel's GLB bake (o_voxel/postprocess.py, to_glb), which returns a trimesh
mesh."""

import trimesh
from stub_behaviour import note


def to_glb(vertices, faces, attr_volume, coords, attr_layout, voxel_size, aabb, decimation_target, texture_size,
           remesh=True, remesh_band=1, remesh_project=0, verbose=False, **kwargs):
    note("to_glb", decimation_target=decimation_target, texture_size=texture_size)
    return trimesh.tetrahedron()
