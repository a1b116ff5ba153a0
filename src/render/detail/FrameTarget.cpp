/*
 * Builds and reuses the GL objects that one frame is drawn into and read back from. prepare comes
 * first: it sets the size and sample counts that bindDrawnColor and readEncoded rely on, and on
 * failure it leaves the object empty. A frame then goes from the drawn colour texture, through an
 * encode pass that samples it, into the 8-bit buffer that readEncoded copies to a QImage. The
 * calls change GL bindings without restoring them, so callers bind what they need afterwards.
 */
#include "render/detail/FrameTarget.h"

#include <algorithm>
#include <cstring>

namespace sculptory::render::detail {

namespace {

bool complete(GLuint framebuffer)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

} // namespace

bool FrameTarget::prepare(int width, int height, int samplesAsked, QString* error)
{
    samplesAsked = std::clamp(samplesAsked, 1, kSamples);
    // m_samples holds the count asked for, not the count granted, so a driver that grants fewer
    // does not cause a rebuild on each call.
    if (width == m_width && height == m_height && samplesAsked == m_samples && m_multisampled)
        return true;
    *this = FrameTarget();
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (width < 1 || height < 1 || width > largest || height > largest) {
        if (error)
            *error = QStringLiteral("A picture of %1 × %2 pixels is larger than the graphics driver can draw.")
                         .arg(width)
                         .arg(height);
        return false;
    }
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    // One sample is asked for as 0: a plain buffer, not a multisampled one of one sample.
    samples = samplesAsked > 1 ? std::min<GLint>(samples, samplesAsked) : 0;

    const GLenum colorTarget = samples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    m_multisampledColor = makeTexture();
    glBindTexture(colorTarget, m_multisampledColor.get());
    if (samples > 1) {
        // The last argument asks for fixed sample locations, which GL demands of a texture that
        // shares a framebuffer with a renderbuffer, here the depth; without it the framebuffer is
        // incomplete.
        glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA16F, width, height, GL_TRUE);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
        // The texture has one level only, so the default mipmapping filter would leave it
        // incomplete and it would read as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    m_multisampledDepth = makeRenderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, m_multisampledDepth.get());
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    m_multisampled = makeFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, m_multisampled.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, colorTarget, m_multisampledColor.get(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_multisampledDepth.get());

    m_encodedColor = makeRenderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, m_encodedColor.get());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    m_encoded = makeFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, m_encoded.get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_encodedColor.get());

    if (!complete(m_multisampled.get()) || !complete(m_encoded.get())) {
        *this = FrameTarget();
        if (error)
            *error = QStringLiteral("The graphics driver cannot make a %1 × %2 drawing buffer.").arg(width).arg(height);
        return false;
    }
    m_width = width;
    m_height = height;
    m_samples = samplesAsked;
    m_glSamples = std::max<GLint>(samples, 1);
    return true;
}

void FrameTarget::bindDrawnColor()
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(m_glSamples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, m_multisampledColor.get());
}

QImage FrameTarget::readEncoded()
{
    QImage image(m_width, m_height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_encoded.get());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Row length is counted in pixels, so the bytes of a line are divided by the 4 bytes of an
    // RGBA pixel. It goes back to 0 below because later reads in this context share the setting.
    glPixelStorei(GL_PACK_ROW_LENGTH, int(image.bytesPerLine() / 4));
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // The encode pass wrote the rows top first.
    return image;
}

} // namespace sculptory::render::detail
