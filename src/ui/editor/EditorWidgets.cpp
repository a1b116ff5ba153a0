/*
 * Draws the icon-and-text label and the Generate button. The label is built from two child widgets
 * and takes its symbol and colour through one method. The button paints its whole face by hand
 * from its text, symbol and hint; its setters store a value and ask for a repaint, so the layout
 * is worked out afresh from the current width at each paint.
 */
#include "ui/editor/EditorWidgets.h"

#include "ui/theme/Icons.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace sculptory::ui::editor {

IconLabel::IconLabel(const QString& symbol, const QString& text, qreal pointSize, ThemeColor color,
                     QFont::Weight weight, QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_text(new ThemedLabel(text, pointSize, color, weight, this))
    , m_pointSize(pointSize)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // Aligned to the top so that the symbol stays beside the first line when the text wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    m_text->setWordWrap(true);
    // Comes last because it needs both labels and the point size.
    setSymbol(symbol, color);
}

QString IconLabel::text() const { return m_text->text(); }

void IconLabel::setText(const QString& text) { m_text->setText(text); }

void IconLabel::setSymbol(const QString& symbol, ThemeColor color)
{
    // The symbol's side follows the type size: at 12 points it is 17.4, rounded to 17.
    const int side = qRound(m_pointSize * 1.45);
    m_icon->setPixmap(Icons::icon(symbol, color).pixmap(side, side));
    // An icon may yield a smaller pixmap than asked for; the fixed size keeps the text at the same
    // place whatever the symbol.
    m_icon->setFixedSize(side, side);
    m_text->setColor(color);
}

void IconLabel::setSingleLine()
{
    m_text->setWordWrap(false);
    // With both directions fixed, a layout keeps the label at its size hint instead of stretching
    // or squeezing it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

GenerateButton::GenerateButton(QWidget* parent)
    : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, while a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintWithTheme(this);
}

void GenerateButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void GenerateButton::setHint(const QString& hint)
{
    m_hint = hint;
    update();
}

// QPushButton's own hint knows nothing of the symbol and the hint text painted here.
QSize GenerateButton::sizeHint() const { return {240, 36}; }

void GenerateButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::color(isDown() ? ThemeColor::accentDeep : ThemeColor::accent);
    if (!isEnabled())
        fill.setAlphaF(0.35);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);

    QFont titleFont = font();
    setTextSize(titleFont, 13.5);
    titleFont.setWeight(QFont::DemiBold);
    QFont hintFont = font();
    setTextSize(hintFont, 10);
    const qreal iconSide = 17;
    const qreal gap = 6;
    const QRectF content = QRectF(rect()).adjusted(8, 0, -8, 0);
    // Includes the gap before the hint, so an empty hint takes no room at all.
    const qreal hintWidth = m_hint.isEmpty() ? 0 : QFontMetricsF(hintFont).horizontalAdvance(m_hint) + gap;
    qreal titleWidth = QFontMetricsF(titleFont).horizontalAdvance(text());
    // The symbol's space is kept even when none is set. A button 240 wide without a hint leaves
    // 224 - 17 - 6 = 201 for the title.
    const qreal room = content.width() - iconSide - gap - hintWidth;
    // A long title shrinks (to 60 % at most) before it is cut.
    for (qreal scale = 0.95; titleWidth > room && scale >= 0.6; scale -= 0.05) {
        // Scales the base size, not the previous one, so the steps do not compound: 12.825, then
        // 12.15.
        setTextSize(titleFont, 13.5 * scale);
        titleWidth = QFontMetricsF(titleFont).horizontalAdvance(text());
    }
    // Capped so that the centring and the hint's place use the width the title really gets.
    titleWidth = std::min(titleWidth, room);
    // Centres symbol, title and hint as one group: at 240 wide, a title of 100 without a hint
    // starts at 8 + (224 - 123) / 2 = 58.5.
    qreal x = content.left() + (content.width() - (iconSide + gap + titleWidth + hintWidth)) / 2;
    const qreal middle = content.center().y();
    painter.setPen(Qt::white);
    if (!m_symbol.isEmpty()) {
        // The symbol in white: drawn as the icon's selected state.
        Icons::icon(m_symbol, ThemeColor::card)
            .paint(&painter, QRectF(x, middle - iconSide / 2, iconSide, iconSide).toRect(), Qt::AlignCenter, QIcon::Selected);
    }
    x += iconSide + gap;
    painter.setFont(titleFont);
    painter.drawText(QRectF(x, 0, titleWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(titleFont).elidedText(text(), Qt::ElideRight, titleWidth + 2));
    if (!m_hint.isEmpty()) {
        // Set after the title is drawn, so only the hint is faded.
        painter.setOpacity(0.7);
        painter.setFont(hintFont);
        painter.drawText(QRectF(x + titleWidth + gap, 0, hintWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, m_hint);
    }
}

} // namespace sculptory::ui::editor

#include "moc_EditorWidgets.cpp"
