"""Stand-in for hy3dpaint/DifferentiableRenderer/MeshRender.py.

Like upstream's, the module imports meshVerticeInpaint from the compiled
mesh_inpaint_processor (which compile_mesh_painter.sh builds) inside a bare try/except that
only prints, and MeshRender.uv_inpaint(texture, mask, vertex_inpaint=True, ...) calls it
whenever vertex_inpaint is set: without the compiled module that is a NameError.
"""

from stub_behaviour import note

try:
    from .mesh_inpaint_processor import meshVerticeInpaint
except:  # noqa: E722  (as upstream)
    print("InPaint Function CAN NOT BE Imported!!!")


class MeshRender:
    def __init__(self, default_resolution=1024, texture_size=1024, bake_mode="back_sample", raster_mode="cr"):
        self.texture_size = texture_size

    def uv_inpaint(self, texture, mask, vertex_inpaint=True, method="NS", return_float=False):
        if vertex_inpaint:
            texture, mask = meshVerticeInpaint(texture, mask, None, None, None, None)
        note("MeshRender.uv_inpaint", vertex_inpaint=vertex_inpaint)
        return texture
