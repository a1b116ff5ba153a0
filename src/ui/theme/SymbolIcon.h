#pragma once

#include "ui/theme/Theme.h"

#include <QWidget>

namespace sculptory::ui {

// A symbol of the icon table `size` points square in a theme colour, centred in a frame of
// `frame` points (the symbol's own size when 0), or in white.
class SymbolIcon : public QWidget {
    Q_OBJECT

public:
    SymbolIcon(const QString& symbol, ThemeColor color, int size, int frame = 0, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol, ThemeColor color);
    // Another symbol in the same colour.
    void setSymbol(const QString& symbol) { setSymbol(symbol, m_color); }
    const QString& symbol() const { return m_symbol; }
    void setWhite(bool white)
    {
        m_white = white;
        update();
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    ThemeColor m_color;
    int m_size;
    int m_frame;
    bool m_white = false;
};

} // namespace sculptory::ui
