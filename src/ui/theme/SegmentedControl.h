#pragma once

#include <QFont>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace sculptory::ui {

// A row of segments in one rounded, inset container; the segment whose value equals the
// selection is filled with the accent. A click writes that segment's value (also when it
// is already selected) and reports it. The choice lives with the caller.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    struct Item {
        QVariant value;
        QString title;
        QString icon; // symbol name; empty: none
    };

    SegmentedControl(std::vector<Item> items, bool compact, QWidget* parent = nullptr);

    const QVariant& selection() const { return m_selection; }
    void setSelection(const QVariant& value);
    const std::vector<Item>& items() const { return m_items; }
    // The segment's rectangle, for tests and clicks.
    QRect segmentRect(int index) const;
    // The title as drawn: shrunk to fit where needed, cut with an ellipsis only when even
    // the smaller text does not fit.
    QString shownTitle(int index) const;
    int selectedIndex() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Label {
        QFont font;
        QString text;
        QRect area;
        int textWidth = 0;
        int left = 0;
        int iconSide = 0;
        int spacing = 0;
    };

    QFont titleFont() const;
    int naturalWidth(const Item& item) const;
    QList<QRect> segmentRects() const;
    Label label(int index, const QRect& segment) const;

    std::vector<Item> m_items;
    bool m_compact;
    QVariant m_selection;
};

} // namespace sculptory::ui
