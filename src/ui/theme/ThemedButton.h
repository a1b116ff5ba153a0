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

} // namespace sculptory::ui
