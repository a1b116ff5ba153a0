#pragma once

#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace sculptory::render {

class SceneRenderer;

// The thread that owns the process's headless OpenGL context and its SceneRenderer. Work
// is handed over as functions and runs one at a time, in order, with the context current;
// GPU caches (environments, meshes) are therefore shared by every offscreen picture.
//
// `run` blocks the calling thread until the work is done: call it from a worker thread
// (QtConcurrent, the export tasks), never from the GUI thread, and never from work that is
// itself running on the render thread (it would wait for itself).
class RenderThread {
public:
    static RenderThread& shared();

    RenderThread();
    ~RenderThread(); // finishes queued work, then stops the thread

    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Runs `work` with the renderer on the render thread and returns its result. When no
    // context could be made, `work` is not run and the result is value-initialised; the
    // reason is in `contextError()`.
    template <typename F>
    auto run(F work) -> std::invoke_result_t<F, SceneRenderer&>
    {
        using R = std::invoke_result_t<F, SceneRenderer&>;
        auto task = std::make_shared<std::packaged_task<R(SceneRenderer*)>>([work = std::move(work)](SceneRenderer* renderer) mutable {
            if constexpr (std::is_void_v<R>) {
                if (renderer)
                    work(*renderer);
            } else {
                return renderer ? work(*renderer) : R{};
            }
        });
        auto result = task->get_future();
        post([task](SceneRenderer* renderer) { (*task)(renderer); });
        return result.get();
    }

    // Empty while the context works; otherwise why offscreen rendering is unavailable.
    QString contextError();
    // The OpenGL renderer's name ("llvmpipe …"), empty without a context.
    QString rendererName();

private:
    void post(std::function<void(SceneRenderer*)> job);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sculptory::render
