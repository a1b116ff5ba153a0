#include "ui/editor/EditorWidgets.h"

#include "ui/shell/theme/Icons.h"
#include "ui/shell/theme/ThemedButton.h"

#include <QHBoxLayout>

namespace sculptory::ui::editor {

ThemedLabel::ThemedLabel(const QString& text, qreal pointSize, ThemeColor color, QFont::Weight weight, QWidget* parent)
    : QLabel(text, parent)
    , m_color(color)
{
    QFont font = this->font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    setFont(font);
    applyColor();
    connect(&Theme::instance(), &Theme::changed, this, &ThemedLabel::applyColor);
}

void ThemedLabel::setColor(ThemeColor color)
{
    if (m_color == color)
        return;
    m_color = color;
    applyColor();
}

void ThemedLabel::applyColor()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Theme::color(m_color));
    palette.setColor(QPalette::Text, Theme::color(m_color));
    setPalette(palette);
}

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
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    m_text->setWordWrap(true);
    setSymbol(symbol, color);
}

QString IconLabel::text() const { return m_text->text(); }

void IconLabel::setText(const QString& text) { m_text->setText(text); }

void IconLabel::setSymbol(const QString& symbol, ThemeColor color)
{
    const int side = qRound(m_pointSize * 1.45);
    m_icon->setPixmap(Icons::icon(symbol, color).pixmap(side, side));
    m_icon->setFixedSize(side, side);
    m_text->setColor(color);
}

namespace {

QPushButton* themedButton(ThemedButton::Kind kind, const QString& text, const QString& symbol, qreal pointSize,
                          QWidget* parent)
{
    auto* button = new ThemedButton(kind, text, pointSize, parent);
    if (!symbol.isEmpty())
        button->setIcon(Icons::icon(symbol, kind == ThemedButton::Kind::accent ? ThemeColor::card : ThemeColor::ink));
    button->setCursor(Qt::PointingHandCursor);
    // A click does not take the keyboard focus, so Space keeps comparing on the setup page;
    // a button reached with Tab still answers Space.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

QPushButton* quietButton(const QString& text, const QString& symbol, qreal pointSize, QWidget* parent)
{
    return themedButton(ThemedButton::Kind::quiet, text, symbol, pointSize, parent);
}

QPushButton* accentButton(const QString& text, const QString& symbol, qreal pointSize, QWidget* parent)
{
    return themedButton(ThemedButton::Kind::accent, text, symbol, pointSize, parent);
}

void repaintWithTheme(QWidget* widget)
{
    QObject::connect(&Theme::instance(), &Theme::changed, widget, [widget] { widget->update(); });
}

} // namespace sculptory::ui::editor
