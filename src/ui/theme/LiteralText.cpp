/*
 * Doubles each ampersand in a copy, leaving the caller's string unchanged.
 */
#include "ui/theme/LiteralText.h"

namespace sculptory::ui {

QString literalText(const QString& text)
{
    QString doubled = text;
    return doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace sculptory::ui
