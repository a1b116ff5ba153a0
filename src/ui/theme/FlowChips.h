#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace sculptory::ui {

// Chips side by side, a new line whenever the next chip would reach past the width offered.
// Chips keep their ideal size (their size hint): a chip is never squeezed, and a chip wider
// than the width stands alone on its line at full width.
namespace flowchips {

// The size the chips need in `width` (none: unbounded, all on one line): the widest line,
// never more than the width, by the lines' heights and the spacing between them.
QSizeF measure(const QList<QSizeF>& chips, qreal spacing, qreal lineSpacing, std::optional<qreal> width);

// The top-left corner of each chip laid out in `bounds`; the same lines as `measure`.
QList<QPointF> place(const QList<QSizeF>& chips, qreal spacing, qreal lineSpacing, const QRectF& bounds);

} // namespace flowchips

// A layout of chips by the rules above; its height follows the width it is given.
class FlowChipsLayout : public QLayout {
    Q_OBJECT

public:
    FlowChipsLayout(qreal spacing, qreal lineSpacing, QWidget* parent = nullptr);
    ~FlowChipsLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSizeF> chipSizes() const;

    QList<QLayoutItem*> m_items;
    qreal m_spacing;
    qreal m_lineSpacing;
};

} // namespace sculptory::ui
