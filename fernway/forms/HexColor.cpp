/*
 * Reads a colour by trimming blanks, dropping one leading "#" and converting exactly six
 * characters as a base 16 number.
 */
#include "forms/HexColor.h"

namespace fernway {

std::optional<QColor> colorFromHex(const QString& text)
{
    // Trim spaces and tabs, but not line breaks: "#ff8800\n" is no colour.
    qsizetype begin = 0, end = text.size();
    const auto isBlank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    QStringView hex = QStringView(text).mid(begin, end - begin);
    if (hex.startsWith(QLatin1Char('#')))
        hex = hex.mid(1);
    // Short forms such as "f80" and eight-digit forms with alpha stop here.
    if (hex.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // For "ff8800" the three bytes, from the top down, are 255, 136 and 0.
    return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

} // namespace fernway
