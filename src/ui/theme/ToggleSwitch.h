#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace sculptory::ui {

// A small on/off switch tinted with the accent.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A title, a flexible space and a switch.
class ToggleRow : public QWidget {
    Q_OBJECT

public:
    ToggleRow(const QString& title, QWidget* parent = nullptr);
    ToggleSwitch* toggle() const { return m_toggle; }

private:
    ToggleSwitch* m_toggle = nullptr;
};

} // namespace sculptory::ui
