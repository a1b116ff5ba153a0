/*
 * Paints the small themed widgets by hand and assembles a sheet's header from them. Each widget
 * keeps a theme colour's name, not its value, and looks the value up in paintEvent, so a repaint
 * is enough to show a changed theme; the constructors hand the widget to repaintWithTheme for
 * this. sheetColumn builds the header and leaves the content to its caller.
 */
#include "ui/utility/windows/WindowWidgets.h"

#include "ui/theme/Icons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sculptory::ui::windows {

FilledPanel::FilledPanel(ThemeColor fill, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
{
    repaintWithTheme(this);
}

void FilledPanel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::color(m_fill));
}

Rule::Rule(QWidget* parent, ThemeColor color)
    : QWidget(parent)
    , m_color(color)
{
    setFixedHeight(1);
    repaintWithTheme(this);
}

void Rule::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::color(m_color));
}

CloseButton::CloseButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("sheetClose"));
    setAccessibleName(QStringLiteral("Close"));
    setToolTip(QStringLiteral("Close"));
    setCursor(Qt::PointingHandCursor);
    // The shortcut clicks the button, so Escape and the mouse take the same path through the
    // clicked signal.
    setShortcut(QKeySequence(Qt::Key_Escape));
    repaintWithTheme(this);
}

void CloseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(themeColor(ThemeColor::ink, m_hovering ? 0.12 : 0.07));
    painter.setPen(Qt::NoPen);
    // The half-pixel inset keeps the smoothed edge inside the widget: at 22 by 22 the circle is 21
    // across.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QFont iconFont(Icons::fontFamily());
    iconFont.setPixelSize(13);
    painter.setFont(iconFont);
    painter.setPen(Theme::color(ThemeColor::inkSecondary));
    painter.drawText(rect(), Qt::AlignCenter, Icons::materialName(QStringLiteral("xmark")));
}

void CloseButton::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void CloseButton::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

LinkText::LinkText(const QString& text, qreal size, ThemeColor color, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setText(text);
    setFont(pixelFont(size));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintWithTheme(this);
}

// The Fixed policy makes a layout use exactly this size, so it must hold all that paintEvent
// draws.
QSize LinkText::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {symbolWidth() + metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
}

void LinkText::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    // The symbol's room is part of sizeHint, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

// Needs a font sized in pixels, as pixelSize() is -1 for one sized in points. A 13-pixel font
// gives 13 + 13 / 3 = 17.
int LinkText::symbolWidth() const
{
    // The symbol is as tall as the text's capitals, with a space's room after it.
    return m_symbol.isEmpty() ? 0 : font().pixelSize() + font().pixelSize() / 3;
}

void LinkText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal opacity = isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.4;
    QRect area = rect();
    if (!m_symbol.isEmpty()) {
        const int side = font().pixelSize();
        painter.setOpacity(opacity);
        Icons::icon(m_symbol, m_color).paint(&painter, QRect(0, (height() - side) / 2, side, side));
        // Back to full opacity, since the text's colour already carries the fade and would
        // otherwise fade twice.
        painter.setOpacity(1);
        area.setLeft(symbolWidth());
    }
    painter.setFont(font());
    painter.setPen(themeColor(m_color, opacity));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text());
}

QVBoxLayout* sheetColumn(QDialog* sheet, const QString& title)
{
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->addWidget(new ThemedLabel(title, pixelFont(14, QFont::DemiBold), ThemeColor::ink, sheet));
    header->addStretch(1);
    auto* close = new CloseButton(sheet);
    QObject::connect(close, &QAbstractButton::clicked, sheet, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(new Rule(sheet));
    return column;
}

} // namespace sculptory::ui::windows

#include "moc_WindowWidgets.cpp"
