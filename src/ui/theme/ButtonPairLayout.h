#pragma once

#include <QLayout>
#include <QList>

namespace sculptory::ui {

// Two buttons that share a card's width: side by side in equal halves while each label fits
// its half (a half grows to what its button needs at the least while the other can give),
// stacked at the full width when the two cannot both fit on one line.
class ButtonPairLayout : public QLayout {
    Q_OBJECT

public:
    explicit ButtonPairLayout(int spacing = 6);
    ~ButtonPairLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // Whether the buttons stand side by side in `width`.
    bool fitsOnOneLine(int width) const;

private:
    QList<QLayoutItem*> m_items;
    int m_spacing;
};

} // namespace sculptory::ui
