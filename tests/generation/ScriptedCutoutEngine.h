#pragma once

// A cutout engine whose answers and timing the test decides.

#include "core/AppError.h"
#include "generation/CutoutEngine.h"

#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QSemaphore>

#include <atomic>
#include <optional>

namespace sculptory::testing {

// Cuts out by making the left quarter of the picture transparent; or fails with the error
// set; each call may wait at a gate the test opens.
class ScriptedCutoutEngine final : public generation::CutoutEngine {
public:
    QString id() const override { return QStringLiteral("scripted"); }
    QString displayName() const override { return QStringLiteral("Scripted"); }
    generation::CutoutAvailability availability() const override { return generation::CutoutAvailability::available(); }

    core::Result<QImage> cutout(const QImage& image, const storage::CancelToken& cancel) const override
    {
        ++calls;
        if (gated) {
            while (!gate.tryAcquire(1, 10))
                if (cancel.isCancelled())
                    return core::AppError("Cutout stopped", "stopped", "");
        }
        QMutexLocker lock(&mutex);
        if (failure)
            return core::AppError(failure->title(), failure->explanation(), failure->suggestedFix());
        QImage result = image.convertToFormat(QImage::Format_ARGB32);
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(0, 0, result.width() / 4, result.height(), Qt::transparent);
        painter.end();
        return result;
    }

    void failWith(std::optional<core::AppError> error)
    {
        QMutexLocker lock(&mutex);
        failure = std::move(error);
    }
    // Lets `count` waiting calls go on.
    void release(int count = 1) const { gate.release(count); }

    mutable std::atomic_int calls = 0;
    std::atomic_bool gated = false;

private:
    mutable QMutex mutex;
    mutable QSemaphore gate;
    std::optional<core::AppError> failure;
};

} // namespace sculptory::testing
