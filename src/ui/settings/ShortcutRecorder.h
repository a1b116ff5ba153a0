#pragma once

// The control that shows one command's key combination as key caps and records a new one in a
// small popup: Escape leaves it unchanged, Delete or Backspace clears it, any other combination
// is checked against the others and stored, or refused with the reason (and, when another
// command holds it, an offer to take it over).

#include "core/ShortcutCommand.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

class QLabel;
class QPushButton;

namespace sculptory::core {
class KeyboardShortcutStore;
}

namespace sculptory::ui::settings {

// Key caps drawn side by side.
class ShortcutKeycaps : public QWidget {
    Q_OBJECT
public:
    ShortcutKeycaps(QStringList keys, bool large, QWidget* parent = nullptr);
    void setKeys(QStringList keys);
    const QStringList& keys() const { return m_keys; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_keys;
    bool m_large;
};

class ShortcutRecordingPopup;

class ShortcutRecorder : public QAbstractButton {
    Q_OBJECT
public:
    ShortcutRecorder(core::ShortcutCommand command, core::KeyboardShortcutStore& store, QWidget* parent = nullptr);
    bool isRecording() const { return m_popup != nullptr; }
    ShortcutRecordingPopup* popup() const { return m_popup; }
    QStringList shownKeys() const;
    QSize sizeHint() const override;
signals:
    void recordingChanged(bool recording);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startRecording();
    core::ShortcutCommand m_command;
    core::KeyboardShortcutStore& m_store;
    QPointer<ShortcutRecordingPopup> m_popup;
};

class ShortcutRecordingPopup : public QFrame {
    Q_OBJECT
public:
    ShortcutRecordingPopup(core::ShortcutCommand command, core::KeyboardShortcutStore& store, QWidget* parent);
    QString message() const;
    QPushButton* replaceButton() const { return m_replace; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void clearBinding();
    core::ShortcutCommand m_command;
    core::KeyboardShortcutStore& m_store;
    QLabel* m_message;
    QPushButton* m_replace;
    std::optional<core::KeyBinding> m_pending;
};

} // namespace sculptory::ui::settings
