/*
 * Paints a small round button from a table of looks chosen by its kind, with one hover flag
 * deciding the disc's strength and the symbol's colour. Enter and leave events flip the flag and
 * schedule a repaint. The constructor sets the accessible name and tooltip, and for the close kind
 * also the object name and the Escape shortcut.
 */
#include "ui/theme/RoundGlyphButton.h"

#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QPainter>

namespace sculptory::ui {

namespace {

struct Look {
    const char* symbol;
    int glyphPixels;
    qreal discAtRest; // the disc's ink opacity, 0 for none
    qreal discHovered;
    bool inkWhenHovered; // the symbol turns from secondary ink to ink under the pointer
};

Look look(RoundGlyphButton::Kind kind)
{
    switch (kind) {
    case RoundGlyphButton::Kind::close: return {"xmark", 13, 0.07, 0.12, false};
    case RoundGlyphButton::Kind::more: return {"ellipsis.circle", 16, 0, 0.08, true};
    }
    // Reached only for a value outside the enum, which then gets the close look.
    return {"xmark", 13, 0.07, 0.12, false};
}

} // namespace

RoundGlyphButton::RoundGlyphButton(Kind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    const QString name = kind == Kind::close ? QStringLiteral("Close") : QStringLiteral("More");
    setAccessibleName(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    if (kind == Kind::close) {
        setObjectName(QStringLiteral("sheetClose"));
        setShortcut(QKeySequence(Qt::Key_Escape));
    }
    repaintWithTheme(this);
}

void RoundGlyphButton::paintEvent(QPaintEvent*)
{
    const Look shown = look(m_kind);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const qreal disc = m_hovering ? shown.discHovered : shown.discAtRest; disc > 0) {
        painter.setBrush(themeColor(ThemeColor::ink, disc));
        painter.setPen(Qt::NoPen);
        // Pulled in by half a unit on each side to keep the antialiased edge inside the widget: at
        // 22 by 22 the disc is 21 across.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.setPen(Theme::color(m_hovering && shown.inkWhenHovered ? ThemeColor::ink : ThemeColor::inkSecondary));
    Icons::paintSymbol(painter, rect(), QString::fromLatin1(shown.symbol), shown.glyphPixels);
}

void RoundGlyphButton::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void RoundGlyphButton::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

} // namespace sculptory::ui

#include "moc_RoundGlyphButton.cpp"
