#pragma once

#include "core/LongWorkPool.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <utility>

namespace sculptory::ui {

// Runs `work` on the pool for long work and hands its result to `done` on `context`'s thread.
// Nothing is delivered once `context` is gone; the work itself still runs to its end.
template <typename Work, typename Done>
void runInBackground(QObject* context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(), std::move(work)));
}

} // namespace sculptory::ui
