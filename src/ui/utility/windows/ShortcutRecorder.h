#pragma once

// Seeing and changing the key combination of one command: the recorder shows the binding as
// key caps (or "None"); clicking it opens a popover that takes every key press of the
// application while it is open, shows the keys as they are held, and assigns, clears or takes
// over a binding through the shortcut store, which checks and stores it.

#include "core/KeyBinding.h"
#include "core/ShortcutCommand.h"
#include "core/ShortcutProblem.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QStringList>

#include <optional>

class QKeyEvent;
class QPainter;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace sculptory::core {
class KeyboardShortcutStore;
}

namespace sculptory::ui::windows {

// A row of key caps, one per text, small (in lists) or large (in the popover).
class ShortcutKeycaps : public QWidget {
    Q_OBJECT

public:
    ShortcutKeycaps(QStringList keys, bool large, QWidget* parent = nullptr);
    void setKeys(QStringList keys);
    const QStringList& keys() const { return m_keys; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The size of the caps of `keys`, and the caps drawn centred in `room`.
    static QSize capsSize(const QStringList& keys, bool large);
    static void paintCaps(QPainter& painter, const QRectF& room, const QStringList& keys, bool large);

protected:
    void paintEvent(QPaintEvent* event) override;

private:

    QStringList m_keys;
    bool m_large;
};

// The caps of a binding: its modifiers, then its key ("Ctrl", "Shift", "A").
QStringList keycapsOf(const core::KeyBinding& binding);
// How a binding is read out: "Ctrl+N", "Space".
QString spokenForm(const core::KeyBinding& binding);

class ShortcutRecordingPopover;

class ShortcutRecorder : public QAbstractButton {
    Q_OBJECT

public:
    ShortcutRecorder(core::ShortcutCommand command, core::KeyboardShortcutStore& store, QWidget* parent = nullptr);

    core::ShortcutCommand command() const { return m_command; }
    bool isRecording() const { return m_popover != nullptr; }
    // Opens or closes the popover; the place that holds several recorders keeps one open.
    void setRecording(bool recording);
    ShortcutRecordingPopover* popover() const { return m_popover; }
    // The caps shown now; empty when the command has no binding ("None").
    QStringList shownKeys() const;
    QSize sizeHint() const override;

signals:
    void recordingChanged(bool recording);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    core::ShortcutCommand m_command;
    core::KeyboardShortcutStore& m_store;
    QPointer<ShortcutRecordingPopover> m_popover;
};

class ShortcutRecordingPopover : public QFrame {
    Q_OBJECT

public:
    ShortcutRecordingPopover(core::ShortcutCommand command, core::KeyboardShortcutStore& store, QWidget* parent);
    ~ShortcutRecordingPopover() override;

    // What the popover holds now.
    core::ShortcutModifiers held() const { return m_held; }
    const std::optional<core::KeyBinding>& candidate() const { return m_candidate; }
    const std::optional<core::ShortcutProblem>& problem() const { return m_problem; }
    // The command whose binding "Replace" would take: a conflict with any command but the
    // Activity window's.
    std::optional<core::ShortcutCommand> replaceable() const;
    // The text of the message box; empty while it is hidden.
    QString messageText() const;
    // The caps of the keys field; empty while it says "Waiting for keys".
    QStringList shownKeys() const;
    bool isMonitoring() const { return m_monitoring; }

    QPushButton* clearButton() const { return m_clear; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* replaceButton() const { return m_replace; }

    // One key press or modifier change, as the keyboard monitor passes it.
    void handle(QKeyEvent* event);

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startMonitoring();
    void stopMonitoring();
    void record(const core::KeyBinding& binding);
    void clearBinding();
    void replaceBinding();
    void setProblem(std::optional<core::ShortcutProblem> problem);
    void refresh();

    core::ShortcutCommand m_command;
    core::KeyboardShortcutStore& m_store;
    bool m_monitoring = false;
    core::ShortcutModifiers m_held;
    std::optional<core::KeyBinding> m_candidate;
    std::optional<core::ShortcutProblem> m_problem;

    QStackedWidget* m_keysField;
    ShortcutKeycaps* m_keycaps;
    QWidget* m_messageBox;
    QLabel* m_messageIcon;
    QLabel* m_message;
    QPushButton* m_clear;
    QPushButton* m_cancel;
    QPushButton* m_replace;
};

} // namespace sculptory::ui::windows
