#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace sculptory::core {
class AppSettings;
}

namespace sculptory::app {

// What the diagnostics popover (opened from the version line in the Advanced settings)
// shows and does: the summary as selectable text, and three actions (copy the summary,
// show the logs, switch Developer mode). The widget draws these labels and calls these
// actions; it closes itself on `closeRequested`. Lives on the GUI thread.
class DiagnosticsPopoverModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)

public:
    static constexpr std::chrono::milliseconds kCloseAfterCopy{1200};

    // `summary` gives the diagnostics summary of the moment; `showLogs` opens the logs
    // (the application model's "show logs" rule).
    DiagnosticsPopoverModel(core::AppSettings& settings, std::function<QString()> summary,
                            std::function<void()> showLogs, QObject* parent = nullptr);

    static QString header() { return QStringLiteral("DIAGNOSTICS"); }
    QString copyLabel() const;
    static QString logsLabel() { return QStringLiteral("Show logs in folder"); }
    QString developerLabel() const;
    // Worked out at every call, so a redraw shows the present state.
    QString summary() const { return m_summary(); }
    bool copied() const { return m_copied; }

    // Puts the summary of this moment on the clipboard as plain text, shows "Copied" and
    // asks to close 1.2 seconds later.
    void copy();
    // Opens the logs and asks to close.
    void showLogs();
    // Flips Developer mode (stored at once) and asks to close.
    void toggleDeveloperMode();

signals:
    void copiedChanged();
    void closeRequested();

private:
    core::AppSettings& m_settings;
    std::function<QString()> m_summary;
    std::function<void()> m_showLogs;
    bool m_copied = false;
    QTimer m_closeTimer;
};

} // namespace sculptory::app
