"""Turns a COLMAP sparse reconstruction into a coloured surface for Photo Scan.

Run as: python3 photoscan_surface.py <model folder in COLMAP's text form> <output.ply> <depth>

The points COLMAP triangulated carry a colour and the photos that saw them, but no normal.
Each point's normal is estimated from its neighbours and turned towards the cameras that saw
it, and a screened Poisson surface is fitted through the oriented points (Open3D). The
surface is trimmed where few points support it and to the points' bounds, turned upright
(the photos' mean "up"), centred, faced like the first photo and scaled so that its longest
side is 1. The result is a binary PLY with vertex normals and colours.

Progress goes to standard output as lines "PROGRESS <fraction> <words>". Exit codes: 0 done,
3 too few points to build a surface from, 4 Open3D missing, anything else a failure.
"""

import math
import os
import sys

MIN_POINTS = 40


def progress(fraction, words):
    print(f"PROGRESS {fraction:.2f} {words}", flush=True)


def fail(code, message):
    print(message, file=sys.stderr, flush=True)
    sys.exit(code)


try:
    import numpy as np
    import open3d as o3d
except ImportError as error:  # the message names the module that is missing
    fail(4, f"Open3D for Python is not available: {error}")


def quaternion_matrix(qw, qx, qy, qz):
    return np.array([
        [1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qz * qw), 2 * (qx * qz + qy * qw)],
        [2 * (qx * qy + qz * qw), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qx * qw)],
        [2 * (qx * qz - qy * qw), 2 * (qy * qz + qx * qw), 1 - 2 * (qx * qx + qy * qy)],
    ])


def data_lines(path):
    with open(path, encoding="utf-8", errors="replace") as file:
        for line in file:
            if line.strip() and not line.startswith("#"):
                yield line


def read_cameras(path):
    """Image id -> (centre, viewing direction, up direction, file name), in world space."""
    cameras = {}
    lines = data_lines(path)
    for header in lines:
        fields = header.split()
        next(lines, None)  # the image's 2D points
        image_id = int(fields[0])
        qw, qx, qy, qz, tx, ty, tz = (float(value) for value in fields[1:8])
        rotation = quaternion_matrix(qw, qx, qy, qz)
        centre = -rotation.T @ np.array([tx, ty, tz])
        # COLMAP's camera looks along +z with +y pointing down the picture.
        cameras[image_id] = (centre, rotation.T @ np.array([0.0, 0.0, 1.0]), rotation.T @ np.array([0.0, -1.0, 0.0]),
                             " ".join(fields[9:]))
    return cameras


def read_points(path):
    positions, colours, tracks = [], [], []
    for line in data_lines(path):
        fields = line.split()
        positions.append([float(value) for value in fields[1:4]])
        colours.append([int(value) / 255.0 for value in fields[4:7]])
        tracks.append([int(value) for value in fields[8::2]])
    return np.array(positions).reshape(-1, 3), np.array(colours).reshape(-1, 3), tracks


def convergence_point(cameras):
    """The point closest to every camera's viewing axis, or None when the axes are parallel."""
    a = np.zeros((3, 3))
    b = np.zeros(3)
    for centre, direction, _, _ in cameras.values():
        projector = np.eye(3) - np.outer(direction, direction)
        a += projector
        b += projector @ centre
    if np.linalg.cond(a) > 1e6:
        return None
    return np.linalg.solve(a, b)


def rotation_between(source, target):
    """The rotation that turns unit vector `source` onto unit vector `target`."""
    axis = np.cross(source, target)
    sine = np.linalg.norm(axis)
    cosine = float(np.dot(source, target))
    if sine < 1e-9:
        if cosine > 0:
            return np.eye(3)
        helper = np.array([1.0, 0.0, 0.0]) if abs(source[0]) < 0.9 else np.array([0.0, 1.0, 0.0])
        axis = np.cross(source, helper)
        axis /= np.linalg.norm(axis)
        return 2 * np.outer(axis, axis) - np.eye(3)
    axis /= sine
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    return np.eye(3) + sine * k + (1 - cosine) * (k @ k)


def main():
    if len(sys.argv) != 4:
        fail(2, "usage: photoscan_surface.py <model folder> <output.ply> <depth>")
    model, output, depth = sys.argv[1], sys.argv[2], int(sys.argv[3])

    progress(0.0, "Reading the reconstruction")
    cameras = read_cameras(os.path.join(model, "images.txt"))
    positions, colours, tracks = read_points(os.path.join(model, "points3D.txt"))
    print(f"{len(positions)} points seen from {len(cameras)} photos", flush=True)
    if len(positions) < MIN_POINTS or len(cameras) < 2:
        fail(3, f"Only {len(positions)} points were placed, too few for a surface")

    # Keep what the cameras were pointed at: points far beyond the object (a distant wall,
    # the floor to the horizon) would stretch the surface over the whole room.
    centre = convergence_point(cameras)
    if centre is not None:
        reach = np.median([np.linalg.norm(c - centre) for c, _, _, _ in cameras.values()])
        near = np.linalg.norm(positions - centre, axis=1) < 0.8 * reach
        if near.sum() >= MIN_POINTS:
            positions, colours = positions[near], colours[near]
            tracks = [track for track, keep in zip(tracks, near) if keep]

    cloud = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(positions))
    cloud.colors = o3d.utility.Vector3dVector(colours)
    cloud, kept = cloud.remove_statistical_outlier(nb_neighbors=16, std_ratio=2.0)
    tracks = [tracks[index] for index in kept]
    if len(cloud.points) < MIN_POINTS:
        fail(3, f"Only {len(cloud.points)} points are left after removing strays, too few for a surface")

    progress(0.2, "Estimating normals")
    points = np.asarray(cloud.points)
    cloud.estimate_normals(o3d.geometry.KDTreeSearchParamKNN(knn=min(20, len(points) - 1)))
    normals = np.asarray(cloud.normals)
    for index, track in enumerate(tracks):
        towards = np.zeros(3)
        for image_id in set(track):
            if image_id in cameras:
                offset = cameras[image_id][0] - points[index]
                towards += offset / max(np.linalg.norm(offset), 1e-12)
        if np.dot(normals[index], towards) < 0:
            normals[index] = -normals[index]
    cloud.normals = o3d.utility.Vector3dVector(normals)

    # Upright (the photos' mean "up" along +y) and turned about the vertical so that the first
    # photo's camera sits in front (+z), as the viewer looks; the surface is fitted and
    # trimmed in this frame, so its bounds follow the object's own sides.
    up = sum(camera[2] for camera in cameras.values())
    up /= max(np.linalg.norm(up), 1e-12)
    upright = rotation_between(up, np.array([0.0, 1.0, 0.0]))
    # Image ids follow the order the photos were read in, not their names: the first photo
    # is the one whose name sorts first (photo_000).
    first = min(cameras.values(), key=lambda camera: camera[3])
    facing = upright @ (first[0] - np.asarray(cloud.get_center()))
    turn = math.atan2(facing[0], facing[2])
    cosine, sine = math.cos(-turn), math.sin(-turn)
    about_vertical = np.array([[cosine, 0, sine], [0, 1, 0], [-sine, 0, cosine]])
    cloud.rotate(about_vertical @ upright, center=np.zeros(3))

    progress(0.35, "Fitting the surface")
    # One thread: Open3D's default of every core makes its threads wait on each other for
    # minutes on a busy machine, while one thread fits a sparse cloud in seconds.
    mesh, densities = o3d.geometry.TriangleMesh.create_from_point_cloud_poisson(
        cloud, depth=depth, scale=1.1, n_threads=1)
    densities = np.asarray(densities)
    if len(densities) == 0:
        fail(3, "The surface fit gave no surface")

    progress(0.75, "Trimming the surface")
    mesh.remove_vertices_by_mask(densities < np.quantile(densities, 0.04))
    bounds = cloud.get_axis_aligned_bounding_box()
    bounds = bounds.scale(1.05, bounds.get_center())
    mesh = mesh.crop(bounds)
    mesh.remove_unreferenced_vertices()
    mesh.remove_degenerate_triangles()
    if len(mesh.triangles) == 0:
        fail(3, "Nothing of the surface is left after trimming")

    progress(0.85, "Placing the model")
    box = mesh.get_axis_aligned_bounding_box()
    mesh.translate(-box.get_center())
    longest = float(np.max(box.get_extent()))
    if longest > 0:
        mesh.scale(1.0 / longest, center=np.zeros(3))
    mesh.compute_vertex_normals()

    progress(0.95, "Writing the surface")
    if not o3d.io.write_triangle_mesh(output, mesh, write_ascii=False, write_vertex_normals=True,
                                      write_vertex_colors=True):
        fail(1, f"Could not write {output}")
    print(f"Surface of {len(mesh.triangles)} triangles", flush=True)
    progress(1.0, "Surface done")


if __name__ == "__main__":
    main()
