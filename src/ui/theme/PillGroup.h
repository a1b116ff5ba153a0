#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace sculptory::ui {

class PillButton;

// A row of equal-width pills, 6 points apart, one of them selected: the pill whose value
// equals the selection is filled with the accent and has white semibold text; the others are
// cards outlined with the strong hairline. A click writes the pill's value (also when it is
// already selected) and reports it, at once. The choice lives with the caller; a selection
// that matches no pill leaves every pill unselected.
class PillGroup : public QWidget {
    Q_OBJECT

public:
    struct Item {
        QVariant value;
        QString title;
    };

    explicit PillGroup(std::vector<Item> items, QWidget* parent = nullptr);

    const std::vector<Item>& items() const { return m_items; }
    const QVariant& selection() const { return m_selection; }
    void setSelection(const QVariant& value);
    // -1 when the selection matches no pill.
    int selectedIndex() const;
    PillButton* pill(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated(const QVariant& value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePills();

    std::vector<Item> m_items;
    QList<PillButton*> m_pills;
    QVariant m_selection;
};

// One pill of a PillGroup: a plain button whose label is one line of 11-point text, shrunk
// down to 70 % of its size before it is cut with an ellipsis.
class PillButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit PillButton(const QString& title, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The label as drawn at the pill's current width: its font and its (possibly cut) text.
    QFont shownFont() const;
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    int textRoom() const;

    bool m_selected = false;
};

} // namespace sculptory::ui
