"""TRELLIS.2 (microsoft/TRELLIS.2, MIT): one photo to a textured PBR model.

Upstream API: trellis2.pipelines.Trellis2ImageTo3DPipeline.from_pretrained(folder),
.cuda(), run(image, seed, pipeline_type) returning meshes with vertices, faces, attrs,
coords, layout and voxel_size; o_voxel.postprocess.to_glb(...) bakes them into a trimesh
mesh. Upstream runs on CUDA only (24 GB of graphics memory or more).
"""

import sys

from sculptory_runner import Engine, run_engine, images, weights

MODEL_REPO = "microsoft/TRELLIS.2-4B"
PIPELINE_TYPES = {"fast": "512", "balanced": "1024_cascade", "quality": "1536_cascade"}
# Faces kept by the bake for each geometry choice (none chosen: the standard one).
FACE_BUDGETS = {"standard": 300_000, "high": 1_000_000, "ultra": 2_000_000}
TEXTURE_SIZES = {"fast": 1024, "balanced": 2048, "quality": 4096}
RASTERIZER_FACE_LIMIT = 16_777_216


class Trellis2(Engine):
    script = "dididaveve_generate.py"
    title = "TRELLIS.2"
    needs_cuda = True
    takes_views = True
    model_folder = "optional"
    pipeline_class = ("trellis2.pipelines", "Trellis2ImageTo3DPipeline")

    def add_arguments(self, parser):
        parser.add_argument("--preset", choices=sorted(PIPELINE_TYPES), required=True)
        parser.add_argument("--engine", choices=("cuda", "cpu"), required=True)
        parser.add_argument("--geometry", choices=sorted(FACE_BUDGETS), default="standard")
        parser.add_argument("--geometry-only", action="store_true")

    def check_weights(self, run):
        run.weights = weights.find_model_folder("pipeline.json", explicit=run.args.model_folder, hub_repo=MODEL_REPO)

    def generate(self, run):
        if run.views:
            run.log("TRELLIS.2 reads one photo; the %d extra view(s) are not used." % len(run.views))
        run.stage("preparing_image", "Framing the subject", 3)
        photo = images.framed(run.image, 0.9)

        run.stage("loading_model", "Loading TRELLIS.2", 5)
        from trellis2.pipelines import Trellis2ImageTo3DPipeline
        torch = run.device.torch
        pipeline = Trellis2ImageTo3DPipeline.from_pretrained(run.weights)
        pipeline.cuda()

        run.stage("generating_structure", "Sampling the structure, shape and materials", 15)
        with torch.no_grad():
            mesh = pipeline.run(photo, seed=run.args.seed, pipeline_type=PIPELINE_TYPES[run.args.preset])[0]
        del pipeline
        mesh.simplify(RASTERIZER_FACE_LIMIT)

        if run.args.geometry_only:
            run.stage("exporting_glb", "Writing the model", 90)
            positions = mesh.vertices.cpu().numpy().copy()
            # TRELLIS.2 has +Z up; glTF has +Y up (the same turn its own GLB export makes).
            positions[:, 1], positions[:, 2] = positions[:, 2].copy(), -positions[:, 1].copy()
            run.write_mesh_arrays(positions, mesh.faces.cpu().numpy())
            return

        run.stage("baking_textures", "Baking the materials", 70)
        import o_voxel
        model = o_voxel.postprocess.to_glb(
            vertices=mesh.vertices, faces=mesh.faces, attr_volume=mesh.attrs, coords=mesh.coords,
            attr_layout=mesh.layout, voxel_size=mesh.voxel_size, aabb=[[-0.5, -0.5, -0.5], [0.5, 0.5, 0.5]],
            decimation_target=FACE_BUDGETS[run.args.geometry], texture_size=TEXTURE_SIZES[run.args.preset],
            remesh=True, remesh_band=1, remesh_project=0, verbose=False)

        run.stage("exporting_glb", "Writing the model", 95)
        run.export_mesh(model, extension_webp=False)


if __name__ == "__main__":
    sys.exit(run_engine(Trellis2()))
