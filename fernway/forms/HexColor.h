#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace fernway {

// "#ff8800", "ff8800" or "FF8800" (blanks around it allowed, line breaks not) as an opaque sRGB
// colour; nothing for any other text.
std::optional<QColor> colorFromHex(const QString& text);

} // namespace fernway
