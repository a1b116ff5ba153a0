#pragma once

#include <QPushButton>

namespace sculptory::ui {

// The two button looks of the application: the accent button for the main action of a place
// (white semibold text on the accent, deeper while pressed, faded when disabled) and the
// quiet button for every other action (ink on a card with a strong hairline, inset while
// pressed, tertiary text when disabled). Text stays on one line and shrinks to 0.85 of its
// size before it is cut.
class ThemedButton : public QPushButton {
    Q_OBJECT

public:
    enum class Kind { accent, quiet };

    ThemedButton(Kind kind, const QString& text, qreal pointSize = 13, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // The fill and text colours for the state now shown.
    QColor fillColor() const;
    QColor textColor() const;

    // The label as drawn in the present width: shrunk where needed, cut with an ellipsis
    // only when even the smallest text does not fit.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Label {
        QFont font;
        QString text;
        qreal iconSide = 0;
        qreal gap = 0;
    };

    Label fittedLabel() const;
    QFont labelFont() const;
    QMarginsF padding() const;

    Kind m_kind;
    qreal m_pointSize;
};

// Whether a click gives a button the keyboard focus. A page that keeps a key for itself (the
// setup page compares with Space) lets its buttons take the focus from Tab only.
enum class ClickFocus { takes, tabOnly };

// The quiet and accent buttons with an optional symbol before the label: ink on the quiet
// button, white on the accent one.
ThemedButton* quietButton(const QString& text, const QString& symbol, qreal pointSize, QWidget* parent,
                          ClickFocus focus = ClickFocus::takes);
ThemedButton* accentButton(const QString& text, const QString& symbol, qreal pointSize, QWidget* parent,
                           ClickFocus focus = ClickFocus::takes);

} // namespace sculptory::ui
