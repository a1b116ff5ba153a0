#pragma once

#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>


// Small building blocks of the editor's views, all drawn in theme colours that follow a
// change of appearance.
namespace sculptory::ui::editor {

// A symbol followed by a text, both in one colour; the text wraps.
class IconLabel : public QWidget {
    Q_OBJECT

public:
    IconLabel(const QString& symbol, const QString& text, qreal pointSize, ThemeColor color,
              QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    void setSymbol(const QString& symbol, ThemeColor color);
    // On one line instead of wrapping (chips).
    void setSingleLine();
    ThemedLabel* textLabel() const { return m_text; }

private:
    QLabel* m_icon;
    ThemedLabel* m_text;
    qreal m_pointSize;
};

// The Generate button: the accent button with a symbol, a title and, after it, the
// shortcut's hint in a smaller, fainter type.
class GenerateButton : public QPushButton {
    Q_OBJECT

public:
    explicit GenerateButton(QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    void setHint(const QString& hint);
    const QString& hint() const { return m_hint; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_hint;
};

} // namespace sculptory::ui::editor
