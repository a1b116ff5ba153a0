#pragma once

#include "core/Result.h"
#include "storage/CancelToken.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

// Small blocking HTTP requests for worker threads: a listing or page read into memory, and
// the size a server announces for a file.
namespace sculptory::storage::HttpFetch {

struct Response {
    int status = 0;
    QByteArray body;
};

inline constexpr qint64 kDefaultBodyLimit = 64 * 1024 * 1024;

// GET `url`. Any HTTP answer is a Response, whatever its status; a transport error, a body
// above `maxBytes` or cancellation fails.
core::Result<Response> get(const QUrl& url, const CancelToken& cancel = {}, qint64 maxBytes = kDefaultBodyLimit);

// HEAD `url`: the announced content length when above 0, else none. The status is not
// examined; a transport error or cancellation fails.
core::Result<std::optional<qint64>> contentLength(const QUrl& url, const CancelToken& cancel = {});

} // namespace sculptory::storage::HttpFetch
