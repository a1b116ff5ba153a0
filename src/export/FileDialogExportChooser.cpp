/*
 * Runs a modal Qt file dialog for each request and hands back the chosen path, or nothing when the
 * user cancels. Both choosers build a fresh dialog per call from the request, so the parent and
 * the built-in switch are the only state they share.
 */
#include "export/FileDialogExportChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace sculptory::exporting {

std::optional<QString> FileDialogExportChooser::chooseSaveFile(const SaveRequest& request)
{
    QFileDialog dialog(m_parent, request.title, request.startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, m_builtIn);
    // Only the part after the last dot counts: "chair.stl" gives "stl", the filter "STL (*.stl)"
    // and "stl" as the ending added to a name typed without one. A name without an ending sets
    // neither.
    const QString extension = QFileInfo(request.suggestedName).suffix();
    if (!extension.isEmpty()) {
        dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension));
        dialog.setDefaultSuffix(extension);
    }
    dialog.selectFile(QDir(request.startFolder).filePath(request.suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> FileDialogExportChooser::chooseFolder(const FolderRequest& request)
{
    QFileDialog dialog(m_parent, request.title, request.startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, m_builtIn);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    // File dialogs have no message line; the title says what the folder is for.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace sculptory::exporting
