#include "app/system/SupportArchive.h"

#include "core/AtomicFile.h"
#include "core/LongWorkPool.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace sculptory::app::SupportArchive {

bool write(const QString& destination, const QList<core::ZipWriter::Entry>& entries, QString* errorText)
{
    return core::AtomicFile::write(destination, core::ZipWriter::archive(entries), errorText);
}

void runInBackground(QObject* context, std::function<core::Status()> work, std::function<void(core::Status)> done)
{
    QPointer<QObject> receiver(context);
    core::longWorkPool()->start([receiver, work = std::move(work), done = std::move(done)] {
        core::Status status = work();
        // Delivered through the application object, which outlives every receiver, so a
        // receiver destroyed meanwhile is noticed on its own thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, done, status] {
                if (receiver)
                    done(status);
            },
            Qt::QueuedConnection);
    });
}

} // namespace sculptory::app::SupportArchive
