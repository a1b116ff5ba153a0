#pragma once

// Release notes as the user reads them: the What's New sheet (the notes of the versions the
// user has not seen, with Continue) and the version history list of every release.

#include "ui/utility/windows/ReleaseNotes.h"

#include <QDialog>
#include <QWidget>

#include <functional>

namespace sculptory::ui::windows {

// A column of notes, each "Version N" and its highlights as bullets.
class ReleaseNotesList : public QWidget {
    Q_OBJECT

public:
    ReleaseNotesList(const QList<ReleaseNote>& notes, QWidget* parent = nullptr);
};

class WhatsNewSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 440;
    static constexpr int kMaximumHeight = 480;

    // Continue (or Return) calls `onDismiss` once; the presenter closes the sheet and records
    // the running version as seen.
    WhatsNewSheet(const QList<ReleaseNote>& notes, std::function<void()> onDismiss, QWidget* parent = nullptr);

private:
    std::function<void()> m_onDismiss;
};

// The version history: every release, newest first, under a header with a close button.
class ReleaseHistoryView : public QDialog {
    Q_OBJECT

public:
    explicit ReleaseHistoryView(QWidget* parent = nullptr);
};

} // namespace sculptory::ui::windows
