#pragma once

#include "ui/shell/StatusBarState.h"
#include "ui/shell/StoragePopover.h"
#include "ui/theme/ElidedLabel.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

class HoverIconButton;
class StatusDot;
class StoragePopover;

// A capsule with a symbol and a monospaced text: the load and workspace chips.
class ChipButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ChipButton(QWidget* parent = nullptr);
    void setContent(const QString& symbol, const QString& text, ThemeColor color, ThemeColor border,
                    double borderAlpha = 1.0);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString m_symbol;
    ThemeColor m_color = ThemeColor::inkSecondary;
    ThemeColor m_border = ThemeColor::hairlineStrong;
    double m_borderAlpha = 1.0;
};

// The row of warning icons; drive warnings are buttons that open the storage popover.
class WarningIcons : public QWidget {
    Q_OBJECT

public:
    WarningIcons(app::AppModel& model, bool includeDiskWarnings, QWidget* parent = nullptr);
    void refresh();
    QList<QAbstractButton*> buttons() const;

private:
    app::AppModel& m_model;
    bool m_includeDiskWarnings;
    QHBoxLayout* m_row;
    QList<AppWarning> m_shown;
};

// The strip along the bottom of the project window: engine health on the left; warnings, a
// waiting update, the console toggle, the load chip and the workspace chip on the right.
// Everything is derived from the model on each refresh.
class StatusBarView : public QWidget {
    Q_OBJECT

public:
    explicit StatusBarView(app::AppModel& model, QWidget* parent = nullptr);

    void refresh();
    // The system-load sample and the engine's resource use; none before their first sample.
    // The bar takes them from the model's monitors as each reading arrives.
    void setLoad(const std::optional<StatusInputs::Load>& load, const std::optional<StatusInputs::Engine>& engine,
                 std::int64_t physicalMemoryBytes);

    ElidedLabel* healthLabel() const { return m_health; }
    StatusDot* healthDot() const { return m_dot; }
    HoverIconButton* consoleToggle() const { return m_console; }
    ChipButton* loadChip() const { return m_load; }
    ChipButton* workspaceChip() const { return m_workspace; }
    QLabel* updateNotice() const { return m_update; }
    WarningIcons* warnings() const { return m_warnings; }
    StoragePopover* storagePopover() const { return m_popover; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void readMonitors();

    app::AppModel& m_model;
    std::optional<StatusInputs::Load> m_loadSample;
    std::optional<StatusInputs::Engine> m_engine;
    std::int64_t m_physicalMemory = 0;

    StatusDot* m_dot;
    ElidedLabel* m_health;
    WarningIcons* m_warnings;
    QLabel* m_update;
    HoverIconButton* m_console;
    ChipButton* m_load;
    ChipButton* m_workspace;
    QPointer<StoragePopover> m_popover;
};

} // namespace sculptory::ui
