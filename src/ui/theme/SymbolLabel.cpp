/*
 * Puts a symbol and a wrapping text side by side as two child labels given the same colour role;
 * the symbol is itself text, a glyph of the icon font.
 */
#include "ui/theme/SymbolLabel.h"

#include "ui/theme/Icons.h"
#include "ui/theme/ThemedLabel.h"

#include <QHBoxLayout>

namespace sculptory::ui {

namespace {

QFont symbolFont(qreal size)
{
    QFont font(Icons::fontFamily());
    // Pixel sizes are whole numbers, so the sum is rounded: 12 gives 14, 12.5 gives 15.
    font.setPixelSize(qRound(size + 2));
    return font;
}

} // namespace

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, ThemeColor color, qreal size, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new ThemedLabel(Icons::materialName(symbol), symbolFont(size), color, this))
    , m_text(new ThemedLabel(text, pixelFont(size), color, this))
{
    m_symbol->setAlignment(Qt::AlignTop);
    m_text->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
}

QLabel* SymbolLabel::textLabel() const
{
    return m_text;
}

} // namespace sculptory::ui

#include "moc_SymbolLabel.cpp"
