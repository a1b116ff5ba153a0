#pragma once

#include <QAbstractButton>

namespace sculptory::ui {

// A 22-point round button showing one symbol of the icon font over a disc of the ink colour:
// the close button of a sheet's header ("xmark" on a faint disc that deepens under the pointer;
// Escape presses it) or the "More" button that opens a menu of further actions ("ellipsis.circle",
// bare until the pointer lights the disc and darkens the symbol).
class RoundGlyphButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Kind { close, more };

    explicit RoundGlyphButton(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Kind m_kind;
    bool m_hovering = false;
};

} // namespace sculptory::ui
