#pragma once

#include "storage/ModelManifest.h"
#include "storage/ModelSources.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sculptory::core {
class UserDefaults;
}

namespace sculptory::storage {

// Where one catalogue row's weights come from on this computer, decided when they are
// offered and again when they download. Every way it names has a checksum for each file: the
// hub lists the SHA-256 of its large files and the git object id of the small ones; an
// archive has its published SHA-256.
struct WeightsSource {
    enum class Kind { hub, archive, none };

    Kind kind = Kind::none;
    // hub: the repository whose files are fetched (the row's own, or its hub mirror), the
    // files to take (empty: all) and whether they go into the hub-cache layout.
    QString repoID;
    QStringList files;
    bool hubCacheLayout = false;
    // archive: the digest the joined archive is checked against.
    QString archiveSha256;
    // none: why, in one sentence.
    QString reason;

    bool isAvailable() const { return kind != Kind::none; }

    // A hub repository row fetches its repository; an archive row with a published checksum
    // (the build's, or the user's "modelArchiveChecksums") fetches its archive; any other
    // archive row fetches its hub mirror, or has no source.
    static WeightsSource of(const ModelManifest& row, const core::UserDefaults& defaults);
};

} // namespace sculptory::storage
