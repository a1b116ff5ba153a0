#include "detail/Utf8Prefix.h"

namespace fernway::detail {

QByteArray wholeCharacterPrefix(const QByteArray& bytes, qsizetype limit)
{
    if (limit >= bytes.size())
        return bytes;
    qsizetype end = limit < 0 ? 0 : limit;
    // The first byte left out continues a character that began inside the prefix: drop that
    // character's leading bytes too.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return bytes.left(end);
}

} // namespace fernway::detail
