/*
 * Hands the bytes to the atomic writer and turns its failure reason into the export error, naming
 * the file without its folder.
 */
#include "export/ExportError.h"

#include "core/AtomicFile.h"

#include <QFileInfo>

namespace sculptory::exporting {

core::Status writeExportFile(const QString& path, const QByteArray& bytes)
{
    QString reason;
    if (!core::AtomicFile::write(path, bytes, &reason))
        return exportFailed(QStringLiteral("\u201C%1\u201D couldn't be written: %2").arg(QFileInfo(path).fileName(), reason));
    return core::Done{};
}

} // namespace sculptory::exporting
