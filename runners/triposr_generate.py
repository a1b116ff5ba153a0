"""TripoSR (VAST-AI-Research/TripoSR, MIT): one photo to a vertex-coloured mesh in seconds.

Upstream API: tsr.system.TSR.from_pretrained(folder, config_name, weight_name), the model
called with a list of RGB images, and extract_mesh(scene_codes, has_vertex_color,
resolution) returning trimesh meshes. Runs on CUDA or the processor.
"""

import sys

from sculptory_runner import Engine, run_engine, images, weights

# TripoSR's world has +Z up and looks at the photo from +X; glTF has +Y up and looks from +Z.
TRIPOSR_TO_GLTF = [[0.0, 1.0, 0.0, 0.0],
                   [0.0, 0.0, 1.0, 0.0],
                   [1.0, 0.0, 0.0, 0.0],
                   [0.0, 0.0, 0.0, 1.0]]

WEIGHT_FILES = ("config.yaml", "model.ckpt")


class TripoSR(Engine):
    script = "triposr_generate.py"
    title = "TripoSR"
    model_folder = "always"
    checkout_variables = ("SCULPTORY_TRIPOSR_REPO",)
    pipeline_class = ("tsr.system", "TSR")

    def check_weights(self, run):
        folder = weights.find_model_folder(WEIGHT_FILES[1], explicit=run.args.model_folder,
                                           hub_repo="stabilityai/TripoSR")
        run.weights = weights.require_files(folder, WEIGHT_FILES)

    def generate(self, run):
        run.stage("preparing_image", "Framing the subject", 5)
        # TripoSR was trained on subjects filling 85 % of the frame on mid-grey.
        photo = images.flattened(images.framed(run.image, 0.85), (127, 127, 127))

        run.stage("loading_model", "Loading TripoSR", 10)
        from tsr.system import TSR
        torch = run.device.torch
        model = TSR.from_pretrained(run.weights, config_name=WEIGHT_FILES[0], weight_name=WEIGHT_FILES[1])
        # Smaller chunks trade speed for a lower memory peak while the volume is sampled.
        model.renderer.set_chunk_size(4096 if run.device.saves_memory else 8192)
        model.to(run.device.name)

        run.stage("generating_structure", "Reading the photo", 40)
        with torch.no_grad():
            scene_codes = model([photo], device=run.device.name)

        run.stage("generating_mesh", "Extracting the surface", 70)
        mesh = model.extract_mesh(scene_codes, True, resolution=256)[0]
        mesh.apply_transform(TRIPOSR_TO_GLTF)

        run.stage("exporting_glb", "Writing the model", 95)
        run.export_mesh(mesh)


if __name__ == "__main__":
    sys.exit(run_engine(TripoSR()))
