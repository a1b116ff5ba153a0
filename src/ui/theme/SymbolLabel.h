#pragma once

#include "ui/theme/Theme.h"

#include <QWidget>

class QLabel;

namespace sculptory::ui {

class ThemedLabel;

// A symbol of the icon table before a wrapping text, both in one theme colour, the text `size`
// pixels tall and the symbol a little larger, aligned with the first line.
class SymbolLabel : public QWidget {
    Q_OBJECT

public:
    SymbolLabel(const QString& symbol, const QString& text, ThemeColor color, qreal size, QWidget* parent = nullptr);
    QLabel* textLabel() const;

private:
    ThemedLabel* m_symbol;
    ThemedLabel* m_text;
};

} // namespace sculptory::ui
