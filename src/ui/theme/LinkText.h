#pragma once

#include "ui/theme/Theme.h"

#include <QAbstractButton>

namespace sculptory::ui {

// A text button without chrome, in one theme colour (the accent for a link), `size` pixels
// tall, with the pointing hand over it; faded while pressed and when disabled.
class LinkText : public QAbstractButton {
    Q_OBJECT

public:
    LinkText(const QString& text, qreal size, ThemeColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // An SF Symbols name drawn before the text, in the text's colour; none when empty.
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int symbolWidth() const;

    ThemeColor m_color;
    QString m_symbol;
};

} // namespace sculptory::ui
