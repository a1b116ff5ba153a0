#pragma once

#include <QByteArray>

namespace fernway::detail {

// The first `limit` bytes of `bytes`, less a UTF-8 character the limit would split, so the
// cut text stays valid UTF-8.
QByteArray wholeCharacterPrefix(const QByteArray& bytes, qsizetype limit);

} // namespace fernway::detail
