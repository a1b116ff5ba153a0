#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::editor {

// The dashed card inviting a drop; a click anywhere on it opens the image open panel.
// Drops themselves are taken by the editor pane around it.
class EmptyDropCard : public QAbstractButton {
    Q_OBJECT

public:
    explicit EmptyDropCard(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {460, 300}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The editor's stage while nothing is loaded: the card, centred.
class EmptyDropView : public QWidget {
    Q_OBJECT

public:
    EmptyDropView(app::AppModel& model, QWidget* parent = nullptr);
    EmptyDropCard* card() const { return m_card; }

private:
    EmptyDropCard* m_card;
};

} // namespace sculptory::ui::editor
