/*
 * Opens an EGL display, creates an OpenGL 3.3 core context on it and binds that context without
 * any surface, so drawing needs a framebuffer object. create() does the work that can fail, step
 * by step, and yields an object only once a context exists. After that, makeCurrent() has to
 * succeed on a thread before GL calls are made there, and doneCurrent() or the destructor lets go
 * of it.
 */
#include "render/OffscreenContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace sculptory::render {

struct OffscreenContext::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

namespace {

// Call this right after the failing step: eglGetError() reports on this thread's latest EGL call
// and resets the code. The number is printed in hexadecimal, so 12297 appears as 0x3009.
QString eglErrorText(const char* step)
{
    return QStringLiteral("%1 failed (EGL error 0x%2).")
        .arg(QString::fromLatin1(step))
        .arg(eglGetError(), 0, 16);
}

// The surfaceless platform first (no window system at all); the default display after it,
// for drivers that only offer that.
EGLDisplay openDisplay()
{
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")
        && epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) {
        EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
            return display;
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
        return display;
    return EGL_NO_DISPLAY;
}

} // namespace

std::unique_ptr<OffscreenContext> OffscreenContext::create(QString* error)
{
    auto fail = [&](QString text) {
        if (error)
            *error = std::move(text);
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    impl->display = openDisplay();
    if (impl->display == EGL_NO_DISPLAY)
        return fail(QStringLiteral("No EGL display is available for offscreen rendering."));
    if (!epoxy_has_egl_extension(impl->display, "EGL_KHR_surfaceless_context"))
        return fail(QStringLiteral("The EGL driver cannot draw without a window surface."));
    // The bound API is per-thread state and decides what eglCreateContext() makes; EGL starts out
    // with OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API))
        return fail(eglErrorText("eglBindAPI"));

    // With EGL_KHR_no_config_context the context needs no framebuffer configuration. Otherwise one
    // is chosen, and pbuffer support is asked for because the default for EGL_SURFACE_TYPE demands
    // window support.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!epoxy_has_egl_extension(impl->display, "EGL_KHR_no_config_context")) {
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(impl->display, attributes, &config, 1, &count) || count < 1)
            return fail(QStringLiteral("The EGL driver offers no OpenGL configuration."));
    }
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 3,
        EGL_CONTEXT_MINOR_VERSION, 3,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE,
    };
    impl->context = eglCreateContext(impl->display, config, EGL_NO_CONTEXT, contextAttributes);
    if (impl->context == EGL_NO_CONTEXT)
        return fail(QStringLiteral("OpenGL 3.3 is not available for offscreen rendering (EGL error 0x%1).")
                        .arg(eglGetError(), 0, 16));
    return std::unique_ptr<OffscreenContext>(new OffscreenContext(std::move(impl)));
}

OffscreenContext::OffscreenContext(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

OffscreenContext::~OffscreenContext()
{
    // Destroying a context that is still current only marks it for deletion, so it is released
    // first when this thread holds it.
    if (m_impl->context != EGL_NO_CONTEXT) {
        if (eglGetCurrentContext() == m_impl->context)
            eglMakeCurrent(m_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_impl->display, m_impl->context);
    }
    // The display is shared by every context of the process and stays initialised.
}

bool OffscreenContext::makeCurrent()
{
    return eglMakeCurrent(m_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_impl->context) == EGL_TRUE;
}

void OffscreenContext::doneCurrent()
{
    eglMakeCurrent(m_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

QString OffscreenContext::rendererName() const
{
    // glGetString() answers for the context current on the calling thread, so the name is empty
    // unless that is this one.
    if (eglGetCurrentContext() != m_impl->context)
        return {};
    return QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

} // namespace sculptory::render
