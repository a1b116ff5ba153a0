/*
 * Picks one weights source for a catalogue row by trying them in a fixed order: hub repository,
 * checksummed archive, hub mirror, then none with a reason.
 */
#include "storage/WeightsSource.h"

#include "storage/Sha256.h"

namespace sculptory::storage {

WeightsSource WeightsSource::of(const ModelManifest& row, const core::UserDefaults& defaults)
{
    WeightsSource source;
    if (row.kind.kind == ModelInstallKind::Case::huggingFaceRepo) {
        source.kind = Kind::hub;
        source.repoID = row.repoID;
        return source;
    }
    const QString digest = ModelSources::archiveSha256(defaults, row.id, row.kind.sha256).toLower();
    // Anything isHexDigest rejects falls through to the mirror, so an archive is never chosen
    // without a digest to check it against.
    if (Sha256::isHexDigest(digest)) {
        source.kind = Kind::archive;
        source.archiveSha256 = digest;
        return source;
    }
    if (const std::optional<ModelSources::HubMirror> mirror = ModelSources::hubMirror(row.id)) {
        source.kind = Kind::hub;
        source.repoID = mirror->repoID;
        source.files = mirror->files;
        source.hubCacheLayout = row.kind.installsInHubCache();
        return source;
    }
    source.reason = ModelSources::missingSourceReason(row.id, row.name);
    return source;
}

} // namespace sculptory::storage
