#pragma once

#include "core/Result.h"
#include "core/ZipWriter.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace sculptory::app::SupportArchive {

// Packs `entries` into a ZIP file at `destination`. The archive goes to a temporary file
// beside the destination and replaces it only once complete, so a failed write leaves an
// earlier file of that name as it was. False (with the reason in `errorText`) on failure.
bool write(const QString& destination, const QList<core::ZipWriter::Entry>& entries, QString* errorText = nullptr);

// Runs `work` on the thread pool and hands its outcome to `done` on the GUI thread, unless
// `context` (a GUI-thread object) is gone by then.
void runInBackground(QObject* context, std::function<core::Status()> work, std::function<void(core::Status)> done);

} // namespace sculptory::app::SupportArchive
