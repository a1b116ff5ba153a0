#pragma once

#include "storage/CancelToken.h"

#include <QNetworkRequest>
#include <QUrl>

class QNetworkReply;

// Shared by the blocking network helpers of this module (which run on worker threads).
namespace sculptory::storage::detail {

// A request as every download sends it: 60-second inactivity time-out, redirects followed
// unless they lead from https to http, and no content encoding, so that byte counts and
// ranges refer to the stored bytes.
QNetworkRequest downloadRequest(const QUrl& url);

// True for an absolute http or https address with a host.
bool isHttpAddress(const QUrl& url);

// Runs a local event loop until `reply` has finished, aborting it as soon as `cancel` is
// set (polled every 50 ms). Returns false when it was cancelled.
bool waitForReply(QNetworkReply* reply, const CancelToken& cancel);

// Why `reply` failed, in words for the user: Qt reports its own inactivity time-out as
// "Operation canceled", which says nothing of a server that stopped answering.
QString replyFailure(const QNetworkReply& reply);

// Polling interval of the cancellation flag while a request runs.
inline constexpr int kCancelPollMs = 50;

} // namespace sculptory::storage::detail
