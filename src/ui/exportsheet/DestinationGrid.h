#pragma once

#include "core/GenerationJob.h"
#include "ui/exportsheet/DestinationRules.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

namespace sculptory::ui {

// One destination: its symbol, title and formats on a rounded card, accent-filled while
// chosen and faded while the job has no file for it.
class DestinationCard : public QAbstractButton {
    Q_OBJECT

public:
    DestinationCard(ExportDestination destination, QWidget* parent = nullptr);

    ExportDestination destination() const { return m_destination; }
    void setState(bool selected, bool available);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ExportDestination m_destination;
    bool m_selected = false;
    bool m_available = true;
};

// "Where will you use it?" over the six destination cards in two rows of three. A click on
// an available card stores its raw value under "export.destination" (through `picked`).
class DestinationGrid : public QWidget {
    Q_OBJECT

public:
    explicit DestinationGrid(QWidget* parent = nullptr);

    void refresh(ExportDestination selected, const core::GenerationJob& job);
    DestinationCard* card(ExportDestination destination) const;

signals:
    void picked(ExportDestination destination);

private:
    std::vector<DestinationCard*> m_cards;
};

} // namespace sculptory::ui
