/*
 * Wraps chips into lines. The functions in flowchips hold the arithmetic: measure gives the total
 * size and place the corners, both with the same wrapping test, which must stay in step or chips
 * could land outside the height reported. FlowChipsLayout feeds them the size hints from
 * chipSizes, using measure for its preferred size and height, and place to position the items. It
 * owns its items until takeAt hands them over.
 */
#include "ui/theme/FlowChips.h"

#include <QWidget>

#include <algorithm>
#include <limits>

namespace sculptory::ui {

namespace flowchips {

QSizeF measure(const QList<QSizeF>& chips, qreal spacing, qreal lineSpacing, std::optional<qreal> width)
{
    // No width means an infinite one, so nothing wraps.
    const qreal available = width.value_or(std::numeric_limits<qreal>::infinity());
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    qreal widest = 0;
    // Chips 40, 50 and 30 wide and 20 high, with spacings 6 and 4 in a width of 100: the second
    // ends at 96, the third would reach 132 and wraps, and the result is 96 by 44.
    for (const QSizeF& chip : chips) {
        // Strictly greater: a line that ends exactly at the edge still fits.
        if (x > 0 && x + chip.width() > available) {
            widest = std::max(widest, x - spacing);
            y += rowHeight + lineSpacing;
            x = 0;
            rowHeight = 0;
        }
        x += chip.width() + spacing;
        rowHeight = std::max(rowHeight, chip.height());
    }
    // x carries a gap after the last chip, taken off here.
    widest = std::max(widest, x - spacing);
    return {std::min(widest, available), y + rowHeight};
}

QList<QPointF> place(const QList<QSizeF>& chips, qreal spacing, qreal lineSpacing, const QRectF& bounds)
{
    QList<QPointF> corners;
    corners.reserve(chips.size());
    qreal x = bounds.left();
    qreal y = bounds.top();
    qreal rowHeight = 0;
    for (const QSizeF& chip : chips) {
        if (x > bounds.left() && x + chip.width() > bounds.right()) {
            x = bounds.left();
            y += rowHeight + lineSpacing;
            rowHeight = 0;
        }
        corners.append({x, y});
        x += chip.width() + spacing;
        rowHeight = std::max(rowHeight, chip.height());
    }
    return corners;
}

} // namespace flowchips

FlowChipsLayout::FlowChipsLayout(qreal spacing, qreal lineSpacing, QWidget* parent)
    : QLayout(parent)
    , m_spacing(spacing)
    , m_lineSpacing(lineSpacing)
{
    // measure and place take no account of margins, so they are set to zero.
    setContentsMargins(0, 0, 0, 0);
}

FlowChipsLayout::~FlowChipsLayout()
{
    qDeleteAll(m_items);
}

void FlowChipsLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem* FlowChipsLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowChipsLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<QSizeF> FlowChipsLayout::chipSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem* item : m_items) {
        // Empty items, as hidden widgets usually are, take no room and no gap.
        if (!item->isEmpty())
            sizes.append(QSizeF(item->sizeHint()));
    }
    return sizes;
}

int FlowChipsLayout::heightForWidth(int width) const
{
    // Rounded up so a fractional height cuts nothing off.
    return qCeil(flowchips::measure(chipSizes(), m_spacing, m_lineSpacing, qreal(width)).height());
}

QSize FlowChipsLayout::sizeHint() const
{
    return flowchips::measure(chipSizes(), m_spacing, m_lineSpacing, std::nullopt).toSize();
}

QSize FlowChipsLayout::minimumSize() const
{
    // At least as wide as the widest chip, one chip to a line.
    QSize minimum;
    for (const QSizeF& chip : chipSizes())
        minimum = minimum.expandedTo(chip.toSize());
    return minimum;
}

void FlowChipsLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // Filtered as in chipSizes, so index i means the same item in shown, sizes and corners.
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            shown.append(item);
    }
    const QList<QSizeF> sizes = chipSizes();
    const QList<QPointF> corners = flowchips::place(sizes, m_spacing, m_lineSpacing, QRectF(rect));
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(QRect(corners[i].toPoint(), sizes[i].toSize()));
}

} // namespace sculptory::ui

#include "moc_FlowChips.cpp"
