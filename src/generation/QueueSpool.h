#pragma once

#include "generation/QueuedRequest.h"

#include <QList>
#include <QString>

// The waiting queue on disk: "queue.json" and the request images as PNG files in the
// workspace's "QueueSpool" folder. Each write stores the images that are not there yet,
// then replaces queue.json atomically, then deletes files no entry names, so a write cut
// short at any point leaves the last complete queue readable. Both calls block and run on
// the coordinator's file thread.
namespace sculptory::generation::QueueSpool {

inline constexpr const char* kFolderName = "QueueSpool";
inline constexpr const char* kQueueFile = "queue.json";

QString folder(const QString& workspacePath);

// Writes the spool for `queue`. Errors are ignored: the previous queue.json stays.
void write(const QString& spoolFolder, const QList<QueuedRequest>& queue);

// The spooled requests in order, each with a new id. A request whose source image is gone
// is dropped; a missing prepared image or view drops only that image. A queue.json that
// does not read is moved aside and gives nothing.
QList<QueuedRequest> read(const QString& spoolFolder);

} // namespace sculptory::generation::QueueSpool
