#pragma once

#include "export/ExportChooser.h"

class QWidget;

namespace sculptory::exporting {

// The export panels as the desktop's file dialogs, modal to `parent`: a save dialog offering
// only the name's own file type (it asks before replacing a file), and a folder dialog.
class FileDialogExportChooser : public ExportChooser {
public:
    explicit FileDialogExportChooser(QWidget* parent = nullptr) : m_parent(parent) {}

    std::optional<QString> chooseSaveFile(const SaveRequest& request) override;
    std::optional<QString> chooseFolder(const FolderRequest& request) override;

    // Qt's own dialogs instead of the desktop's (for tests, which drive them).
    void setUseBuiltInDialogs(bool builtIn) { m_builtIn = builtIn; }

private:
    QWidget* m_parent;
    bool m_builtIn = false;
};

} // namespace sculptory::exporting
