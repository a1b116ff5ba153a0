#pragma once

#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QWidget>

class QButtonGroup;
class QPushButton;
class QSlider;

// Small controls of the cutout editor, drawn in theme colours that follow the appearance.
namespace sculptory::ui::cutout {

// A row of segments of which one is chosen. Choosing a segment reports its value every
// time, also when it is already the chosen one.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    struct Item {
        int value;
        QString title;
        QString symbol; // empty: no icon
    };
    SegmentedPicker(const QList<Item>& items, bool compact, QWidget* parent = nullptr);
    void setSelection(int value);
    int selection() const { return m_selection; }
    QAbstractButton* segment(int value) const;

signals:
    void chosen(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Item> m_items;
    QButtonGroup* m_group;
    int m_selection = -1;
};

// A key cap and what the key does, as the inspector's legend lists them.
QWidget* keyRow(const QString& key, const QString& description, QWidget* parent);

// The kit's quiet button with only a symbol, 34 points wide.
QPushButton* quietIconButton(const QString& symbol, const QString& help, QWidget* parent);

// The brush size slider (8 to 120): the session's brush preview is on while it is dragged.
QSlider* brushSizeSlider(QWidget* parent);

} // namespace sculptory::ui::cutout
