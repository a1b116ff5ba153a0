#pragma once

#include "core/AppError.h"

#include <QString>
#include <QUrl>

#include <cstdint>

// The user-facing errors of downloads, checksums and archive extraction. Each call makes a
// new error; the explanation is one sentence that also reads well on its own (the engine
// manager shows it beside a failed row).
namespace sculptory::storage::DownloadErrors {

core::AppError cancelled();
core::AppError badURL(const QString& address);
core::AppError badServerResponse(const QUrl& url, int httpStatus);
core::AppError connectionLost(const QUrl& url);
// The server's file is not the size it was announced or expected to be.
core::AppError sizeMismatch(const QUrl& url, qint64 expected, qint64 actual);
core::AppError transport(const QUrl& url, const QString& detail);
// The server kept redirecting the download (to itself or in a circle).
core::AppError redirectLoop(const QUrl& url);
// A redirect led to an address that refused the connection.
core::AppError redirectRefused(const QUrl& url, const QUrl& target);
// Bytes came slower than the floor a download needs to be worth waiting for.
core::AppError stalled(const QUrl& url, qint64 bytesPerSecondFloor);
// The drive holding `path` is full.
core::AppError noSpace(const QString& path);
// The drive holding `path` has less free space than an install needs.
core::AppError notEnoughSpace(const QString& path, qint64 neededBytes, qint64 freeBytes);
// A file could not be created, opened, written or read; `action` is a verb ("write").
core::AppError fileError(const QString& action, const QString& path, const QString& detail);
// A folder (and the folders above it) could not be created.
core::AppError folderNotCreated(const QString& path);
core::AppError extractFailed(const QString& explanation);
// An archive that unpacks to more than `limitBytes`.
core::AppError unpackedTooLarge(qint64 limitBytes);

} // namespace sculptory::storage::DownloadErrors
