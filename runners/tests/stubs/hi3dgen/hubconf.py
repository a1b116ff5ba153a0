"""Stand-in for StableNormal's hub entry points (hubconf.py, StableNormal_turbo), loaded
with torch.hub.load(folder, "StableNormal_turbo", source="local")."""

from stub_behaviour import note


def StableNormal_turbo(local_cache_dir=None, device="cuda:0", yoso_version=None, **kwargs):
    note("StableNormal_turbo", yoso_version=yoso_version)

    def predict(image, resolution=768, match_input_resolution=True, data_type="object"):
        note("normal_predictor", resolution=resolution, data_type=data_type)
        return image

    return predict
