/*
 * Runs posted jobs one after another on a single thread that creates, uses and releases the OpenGL
 * context and its renderer. post() appends to a queue under the mutex and wakes loop(), which
 * takes jobs from the front. When no context can be had, the loop still runs and passes jobs a
 * null renderer, so callers waiting in run() get an answer.
 */
#include "render/RenderThread.h"

#include "render/OffscreenContext.h"
#include "render/SceneRenderer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace sculptory::render {

struct RenderThread::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void(SceneRenderer*)>> queue;
    bool stopping = false;
    std::thread thread;

    // Written once by the thread before its first job.
    QString contextError;
    QString rendererName;

    void loop()
    {
        auto context = OffscreenContext::create(&contextError);
        std::unique_ptr<SceneRenderer> renderer;
        if (context && context->makeCurrent()) {
            rendererName = context->rendererName();
            renderer = std::make_unique<SceneRenderer>();
        } else if (context) {
            contextError = QStringLiteral("The offscreen OpenGL context cannot be made current.");
        }
        for (;;) {
            std::function<void(SceneRenderer*)> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                // The wait ends with an empty queue only when stopping is set, so jobs queued
                // before shutdown still run.
                if (queue.empty())
                    break;
                job = std::move(queue.front());
                queue.pop_front();
            }
            // The mutex is free here, so other threads can post while a job runs.
            job(renderer.get());
        }
        // GPU objects go while their context is still current.
        renderer.reset();
        if (context)
            context->doneCurrent();
    }
};

RenderThread& RenderThread::shared()
{
    static RenderThread instance;
    return instance;
}

RenderThread::RenderThread() : m_impl(std::make_unique<Impl>())
{
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->loop(); });
}

RenderThread::~RenderThread()
{
    {
        // Setting the flag under the mutex keeps the thread from missing the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->wake.notify_all();
    m_impl->thread.join();
}

void RenderThread::post(std::function<void(SceneRenderer*)> job)
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->queue.push_back(std::move(job));
    }
    m_impl->wake.notify_one();
}

QString RenderThread::contextError()
{
    // A job that runs after the thread's set-up makes both fields safe to read.
    return run([](SceneRenderer&) { return true; }) ? QString() : m_impl->contextError;
}

QString RenderThread::rendererName()
{
    // The empty job is a barrier: run() returns only after loop() has finished its set-up,
    // including the write to rendererName.
    run([](SceneRenderer&) {});
    return m_impl->rendererName;
}

} // namespace sculptory::render
