#pragma once

// Small pieces the utility windows share: themed texts, a panel filled with one theme colour,
// the round close button of sheet headers and a text button drawn as a link.

#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabel.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QWidget>

class QDialog;
class QVBoxLayout;

namespace sculptory::ui::windows {

// A widget filled with one theme colour (a header bar, a list's inset background).
class FilledPanel : public QWidget {
    Q_OBJECT

public:
    explicit FilledPanel(ThemeColor fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor m_fill;
};

// A one-pixel rule across the width, in the hairline colour.
class Rule : public QWidget {
    Q_OBJECT

public:
    explicit Rule(QWidget* parent = nullptr, ThemeColor color = ThemeColor::hairline);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor m_color;
};

// The round "xmark" button of a sheet's header; Escape presses it.
class CloseButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovering = false;
};

// Lays out `sheet` as a column under a header of `title` (14 pixels, semibold) and a close
// button that rejects the sheet, with a rule below; returns the column for the content.
QVBoxLayout* sheetColumn(QDialog* sheet, const QString& title);

// A text button without chrome, in one theme colour, with the pointing hand over it; faded
// while pressed and when disabled.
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

} // namespace sculptory::ui::windows
