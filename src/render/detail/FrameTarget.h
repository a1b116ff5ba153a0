#pragma once

#include "render/detail/Gl.h"

#include <QImage>
#include <QString>

namespace sculptory::render::detail {

// The framebuffers of one frame size: a multisampled (4× unless asked for fewer) linear
// half-float colour texture with depth that the scene is drawn into (premultiplied alpha),
// and an 8-bit sRGB buffer the encoded picture is read back from. The encode pass reads the
// samples itself and averages them as it encodes, so no separate resolve pass is needed. Kept
// and reused while the size stays the same.
class FrameTarget {
public:
    static constexpr int kSamples = 4;

    // Makes (or keeps) the buffers for `width` × `height` with `samples` per pixel (1 draws
    // without multisampling); false with a reason when the driver refuses them.
    bool prepare(int width, int height, int samples, QString* error);

    int width() const { return m_width; }
    int height() const { return m_height; }
    GLuint drawFramebuffer() const { return m_multisampled.get(); }

    // Samples per pixel of the drawn colour (1 when it is a plain texture).
    int samples() const { return m_glSamples; }
    // Binds the drawn colour to texture unit 0 for the encode pass (a multisample texture
    // when samples() > 1, else a 2D texture).
    void bindDrawnColor();
    GLuint encodeFramebuffer() const { return m_encoded.get(); }
    // Reads the encoded buffer as premultiplied RGBA; the encode pass for a read-back
    // stores the top row first.
    QImage readEncoded();

private:
    int m_width = 0;
    int m_height = 0;
    int m_samples = 0;
    int m_glSamples = 1;
    GlFramebuffer m_multisampled;
    GlTexture m_multisampledColor;
    GlRenderbuffer m_multisampledDepth;
    GlFramebuffer m_encoded;
    GlRenderbuffer m_encodedColor;
};

} // namespace sculptory::render::detail
