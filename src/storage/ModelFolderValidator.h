#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace sculptory::storage {

// A quick, shallow verdict on a model folder the user picked: not chosen, not there, empty,
// or plausible, with one sentence for the user. Nothing inside files or sub-folders is read.
struct ModelFolderValidation {
    enum class Status { notSelected, missing, empty, plausible };

    Status status = Status::notSelected;
    QString detail;    // the sentence shown to the user
    int fileCount = 0; // entries in the folder; 0 unless plausible

    friend bool operator==(const ModelFolderValidation&, const ModelFolderValidation&) = default;
};

namespace ModelFolderValidator {

// Lower-case extensions of model-like files.
const QSet<QString>& expectedExtensions();

// Never fails and changes nothing: a missing folder or a plain file is `missing`, an
// unreadable folder is `empty`.
ModelFolderValidation validate(const std::optional<QString>& folder);

} // namespace ModelFolderValidator

} // namespace sculptory::storage
