/*
 * Lays buttons side by side or stacked, a choice fitsOnOneLine makes from their least widths.
 * heightForWidth and setGeometry both ask it about the width inside the margins, so the height
 * reported matches the arrangement carried out. The layout owns the items handed to addItem until
 * takeAt gives them back.
 */
#include "ui/theme/ButtonPairLayout.h"

#include <QWidget>

#include <algorithm>
#include <numeric>

namespace sculptory::ui {

ButtonPairLayout::ButtonPairLayout(int spacing) : m_spacing(spacing) {}

ButtonPairLayout::~ButtonPairLayout()
{
    // Deletes the layout items still held here; QLayout leaves that to its subclasses.
    qDeleteAll(m_items);
}

void ButtonPairLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* ButtonPairLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* ButtonPairLayout::takeAt(int index)
{
    // Ownership passes to the caller. An index out of range gives null, on which Qt's
    // take-until-null loops rely.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

bool ButtonPairLayout::fitsOnOneLine(int width) const
{
    // One gap fewer than there are items, and none for an empty layout. Least widths of 80 and 100
    // with a spacing of 6 need 186.
    int needed = m_spacing * std::max(0, int(m_items.size()) - 1);
    for (const QLayoutItem* item : m_items)
        needed += item->minimumSize().width();
    return needed <= width;
}

int ButtonPairLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    int height = 0;
    if (fitsOnOneLine(inner)) {
        for (const QLayoutItem* item : m_items)
            height = std::max(height, item->sizeHint().height());
    } else {
        // A gap goes in only once some height is there: two hints of 24 with a spacing of 6 make
        // 54.
        for (const QLayoutItem* item : m_items)
            height += item->sizeHint().height() + (height > 0 ? m_spacing : 0);
    }
    return height + margins.top() + margins.bottom();
}

QSize ButtonPairLayout::sizeHint() const
{
    int width = m_spacing * std::max(0, int(m_items.size()) - 1);
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width, height).grownBy(margins);
}

QSize ButtonPairLayout::minimumSize() const
{
    // Stacked: as wide as the widest button needs at the least.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        width = std::max(width, item->minimumSize().width());
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width, height).grownBy(margins);
}

void ButtonPairLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    // An empty layout would otherwise reach the division by count below.
    if (m_items.isEmpty())
        return;
    if (!fitsOnOneLine(inner.width())) {
        int y = inner.top();
        for (QLayoutItem* item : m_items) {
            const int height = item->sizeHint().height();
            item->setGeometry(QRect(inner.left(), y, inner.width(), height));
            y += height + m_spacing;
        }
        return;
    }
    // Equal shares, then any share below its button's least width takes from the others.
    const int count = int(m_items.size());
    const int room = inner.width() - m_spacing * (count - 1);
    // In 200 pixels with a spacing of 6, room is 194 and each half 97. Least widths of 120 and 60
    // raise the first to 120, leaving 23 wanting, which the second gives to end at 74.
    QList<int> widths(count, room / count);
    int wanting = 0;
    for (int i = 0; i < count; ++i) {
        const int least = m_items[i]->minimumSize().width();
        if (widths[i] < least) {
            wanting += least - widths[i];
            widths[i] = least;
        }
    }
    for (int i = 0; i < count && wanting > 0; ++i) {
        const int give = std::min(wanting, widths[i] - m_items[i]->minimumSize().width());
        if (give > 0) {
            widths[i] -= give;
            wanting -= give;
        }
    }
    widths[count - 1] += room - std::accumulate(widths.cbegin(), widths.cend(), 0); // what rounding left
    int x = inner.left();
    for (int i = 0; i < count; ++i) {
        m_items[i]->setGeometry(QRect(x, inner.top(), widths[i], inner.height()));
        x += widths[i] + m_spacing;
    }
}

} // namespace sculptory::ui

#include "moc_ButtonPairLayout.cpp"
