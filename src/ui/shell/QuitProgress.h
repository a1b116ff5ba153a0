#pragma once

#include <QDialog>

#include <optional>

class QString;

namespace sculptory::ui {

// The sheet the main window shows between the agreed quit and the end of the program: the
// engine is being stopped and the last files written, off the GUI thread, and the window
// says so instead of freezing. It cannot be dismissed; the window closes when the work ends.
class QuitProgress final : public QDialog {
    Q_OBJECT

public:
    // `stoppingJob`: the run being stopped, when one was.
    QuitProgress(const std::optional<QString>& stoppingJob, QWidget* parent);

    static QString message(const std::optional<QString>& stoppingJob);

protected:
    void reject() override {} // Escape and the close button: the quit is already under way
};

} // namespace sculptory::ui
