/*
 * Sorts a folder choice through early returns: nothing chosen, not a directory, no entries, then a
 * count of entries whose suffix is in a fixed set. That count changes only the sentence, not the
 * status, so a folder of unrelated files still comes out plausible.
 */
#include "storage/ModelFolderValidator.h"

#include <QDir>
#include <QFileInfo>

namespace sculptory::storage::ModelFolderValidator {

const QSet<QString>& expectedExtensions()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // between calls.
    static const QSet<QString> extensions{
        QStringLiteral("safetensors"), QStringLiteral("json"), QStringLiteral("ckpt"), QStringLiteral("pt"),
        QStringLiteral("pth"),         QStringLiteral("bin"),  QStringLiteral("yaml"),
    };
    return extensions;
}

ModelFolderValidation validate(const std::optional<QString>& folder)
{
    using Status = ModelFolderValidation::Status;
    if (!folder)
        return {Status::notSelected,
                QStringLiteral("No model folder selected. The mock backend doesn\u2019t need one."), 0};
    // isDir() follows links, so a link to an existing directory passes.
    if (!QFileInfo(*folder).isDir())
        return {Status::missing, QStringLiteral("The folder doesn\u2019t exist (is the SSD connected?)."), 0};

    // Hidden entries are skipped; an unreadable folder lists nothing.
    const QFileInfoList entries = QDir(*folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                                              QDir::Unsorted);
    if (entries.isEmpty()) {
        return {Status::empty,
                QStringLiteral("The folder is empty. Model weights are downloaded/placed here in a later phase."), 0};
    }
    const int count = static_cast<int>(entries.size());
    int modelLike = 0;
    for (const QFileInfo& entry : entries) {
        // suffix() is the text after the last dot: "a.tar.BIN" gives "bin" and counts,
        // "a.bin.part" gives "part" and does not. Sub-folders are tested by name too.
        if (expectedExtensions().contains(entry.suffix().toLower()))
            ++modelLike;
    }
    if (modelLike > 0) {
        return {Status::plausible,
                QStringLiteral("%1 items, %2 model-like files. Full validation lands with the real backend.")
                    .arg(count)
                    .arg(modelLike),
                count};
    }
    return {Status::plausible,
            QStringLiteral("%1 items, none look like model weights yet. Full validation lands with the real backend.")
                .arg(count),
            count};
}

} // namespace sculptory::storage::ModelFolderValidator
