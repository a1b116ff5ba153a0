#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The files of the render cache (see RenderCache.h). Each holds one entry: a header that
// repeats the entry's whole key and the payload's length and checksum, then the payload. A
// file whose header, key, length or checksum does not match reads as nothing.
namespace sculptory::render::detail::CacheFiles {

// The part of every key that names the renderer and the OpenGL driver of the current context.
QByteArray contextKey();

// The payload stored under `key` in the cache's `kind` folder ("programs", "environments"),
// or nothing when there is none or it cannot be trusted.
std::optional<QByteArray> read(const QString& kind, const QByteArray& key);

// Stores `payload` under `key`, replacing the file whole or not at all; a failure to write
// only costs the next run the time to make the entry again.
void write(const QString& kind, const QByteArray& key, const QByteArray& payload);

// The path of the entry's file (for tests and the benchmark).
QString path(const QString& kind, const QByteArray& key);

} // namespace sculptory::render::detail::CacheFiles
