#pragma once

#include <QWidget>

class QLabel;

namespace sculptory::ui {

class ToggleSwitch;

// A switch row: the title (dimmed while disabled) with an optional subtitle under it, and a
// switch at the trailing edge. Only the switch takes clicks.
class SwitchRow : public QWidget {
    Q_OBJECT

public:
    SwitchRow(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    ToggleSwitch* toggle() const { return m_toggle; }
    void setChecked(bool on);
    bool isChecked() const;
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;
    void setSwitchEnabled(bool enabled);

signals:
    void toggled(bool on);

private:
    void restyle();

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    ToggleSwitch* m_toggle = nullptr;
};

} // namespace sculptory::ui
