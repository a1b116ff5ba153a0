#pragma once

#include "ui/shell/ProjectShellState.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

namespace sculptory::ui {

// One segment of the stage control: the stage title with a check (done) or an error mark,
// a card-coloured capsule when selected.
class StageSegment : public QAbstractButton {
    Q_OBJECT

public:
    explicit StageSegment(QWidget* parent = nullptr);
    void setItem(const StageItem& item);
    const StageItem& item() const { return m_item; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    QString symbol() const;

    StageItem m_item;
};

// The toolbar's Source / Generate / Model control. It draws the items it is given and
// reports clicks; it decides nothing itself.
class StageControl : public QWidget {
    Q_OBJECT

public:
    explicit StageControl(std::function<void(ProjectStage)> select, QWidget* parent = nullptr);

    void setItems(const QList<StageItem>& items);
    StageSegment* segment(ProjectStage stage) const;

    static QString help(const StageItem& item);

private:
    std::function<void(ProjectStage)> m_select;
    QList<StageSegment*> m_segments;
};

} // namespace sculptory::ui
