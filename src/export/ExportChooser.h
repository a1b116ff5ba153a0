#pragma once

#include <QString>

#include <optional>

namespace sculptory::exporting {

// The panels through which the user picks where an export goes. The window layer installs
// a chooser made of file dialogs; tests install scripted ones. Both calls run on the GUI
// thread and return none when the user cancels.
class ExportChooser {
public:
    struct SaveRequest {
        QString title;         // "Export"
        QString startFolder;
        QString suggestedName; // with extension; the dialog offers only that extension's type
    };
    struct FolderRequest {
        QString title;
        QString message;       // may be empty
        QString prompt;        // the confirming button's label
        QString startFolder;   // empty: the dialog's own choice
    };

    virtual ~ExportChooser() = default;
    // The confirmed file path. The dialog has already asked before replacing a file.
    virtual std::optional<QString> chooseSaveFile(const SaveRequest& request) = 0;
    virtual std::optional<QString> chooseFolder(const FolderRequest& request) = 0;
};

} // namespace sculptory::exporting
