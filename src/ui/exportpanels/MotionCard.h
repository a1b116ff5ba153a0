#pragma once

#include <QAbstractButton>

namespace sculptory::ui {

// A selectable tile of the Video page: a symbol over a short title. The owner says which card
// is selected; a press only runs the owner's action. Its accessible state says "checked" while
// selected.
class MotionCard : public QAbstractButton {
    Q_OBJECT

public:
    MotionCard(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_selected = false;
};

} // namespace sculptory::ui
