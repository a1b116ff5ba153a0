#pragma once

#include <QString>

#include <memory>

namespace sculptory::render {

// A headless OpenGL 3.3 core context: EGL on Mesa's surfaceless platform (llvmpipe when
// the machine has no GPU), so it needs no window and no X server. It draws only into
// framebuffer objects. A context is current on at most one thread at a time; make it
// current on the thread that draws and keep it there.
class OffscreenContext {
public:
    // A new context, or null with the reason in `error`.
    static std::unique_ptr<OffscreenContext> create(QString* error = nullptr);
    ~OffscreenContext();

    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    bool makeCurrent();
    void doneCurrent();

    // "llvmpipe (LLVM 15.0.6, 256 bits)" and the like, for logs and benchmarks.
    QString rendererName() const;

private:
    struct Impl;
    explicit OffscreenContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace sculptory::render
