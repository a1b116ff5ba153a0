/*
 * Looks up rows of the model catalogue and gives each engine its picker text and symbol. The
 * catalogue is built on first use from the hub address in the user's settings and then shared by
 * the whole process. The lookups walk it from the start and hand out copies, so a caller may
 * change what it gets without touching the shared rows. Dependencies are stored as ids and turned
 * into rows by a further lookup.
 */
#include "storage/ModelManifest.h"

#include "core/UserDefaults.h"
#include "storage/ModelSources.h"
#include "storage/detail/CatalogRows.h"

namespace sculptory::storage {

using core::EngineKind;

ModelInstallKind ModelInstallKind::archive(QString url, QString sha256, qint64 bytes)
{
    // The single address becomes a one-element list, so an unsplit archive has the same shape as a
    // split one. The braces fill the members in order of declaration (kind, urls, sha256, bytes),
    // so reordering them in the struct breaks these factories.
    return {Case::archive, {std::move(url)}, std::move(sha256), bytes};
}

ModelInstallKind ModelInstallKind::splitArchive(QStringList urls, QString sha256, qint64 bytes)
{
    return {Case::splitArchive, std::move(urls), std::move(sha256), bytes};
}

// Differs from splitArchive only in the tag, which is what makes installsInHubCache() false for
// it.
ModelInstallKind ModelInstallKind::splitArchivePlain(QStringList urls, QString sha256, qint64 bytes)
{
    return {Case::splitArchivePlain, std::move(urls), std::move(sha256), bytes};
}

ModelInstallKind ModelInstallKind::huggingFaceRepo()
{
    // Relies on the member defaults, so a new default for `kind` in the struct would change what
    // this returns.
    return {};
}

const QList<ModelManifest>& ModelManifest::catalog()
{
    // The hub address is read only during the first call; a setting changed later does not reach
    // these rows until the program restarts.
    static const QList<ModelManifest> rows =
        detail::catalogRows(ModelSources::hubBase(core::UserDefaults::standard()));
    return rows;
}

QList<ModelManifest> ModelManifest::generators()
{
    QList<ModelManifest> rows;
    for (const ModelManifest& row : catalog()) {
        if (row.role == ModelRole::generator)
            rows << row;
    }
    return rows;
}

std::optional<ModelManifest> ModelManifest::generator(const QString& id)
{
    for (const ModelManifest& row : catalog()) {
        if (row.role == ModelRole::generator && row.id == id)
            return row;
    }
    return std::nullopt;
}

std::optional<ModelManifest> ModelManifest::row(const QString& id)
{
    for (const ModelManifest& row : catalog()) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

QList<ModelManifest> ModelManifest::highDetailTextureDeps()
{
    QList<ModelManifest> rows;
    for (const char* id : {"triposg-tex-sdxl-base", "triposg-tex-sdxl-vae"}) {
        // An id the catalogue lacks is passed over silently, so the list can be shorter than two.
        if (auto found = row(QString::fromLatin1(id)))
            rows << *found;
    }
    return rows;
}

QList<ModelManifest> ModelManifest::requiredDependencies() const
{
    QList<ModelManifest> rows;
    // Goes one level deep: the dependencies of a dependency are not followed, and an id listed
    // twice gives its row twice.
    for (const QString& id : dependencyIDs) {
        if (auto found = row(id))
            rows << *found;
    }
    return rows;
}

QString ModelManifest::tagline() const
{
    // The qualification is needed: inside the class a plain `tagline` finds this member, which
    // takes no argument.
    return storage::tagline(engineKind);
}

QString ModelManifest::pickerIcon() const
{
    return storage::pickerIcon(engineKind);
}

QString tagline(EngineKind kind)
{
    // Without a default label, compilers can warn when a new engine kind has no case; at run time
    // such a kind gets an empty string.
    switch (kind) {
    case EngineKind::trellis2MLX: return QStringLiteral("Balanced quality, the all rounder");
    case EngineKind::objectCapture: return QStringLiteral("Scan a real object from many photos");
    case EngineKind::tripoSR: return QStringLiteral("Fastest, a quick draft");
    case EngineKind::hunyuan3D: return QStringLiteral("High detail");
    case EngineKind::sf3d: return QStringLiteral("Fast and textured, light on memory");
    case EngineKind::triposG: return QStringLiteral("Sharpest geometry");
    case EngineKind::sam3DObjects: return QStringLiteral("One masked photo to a textured model");
    case EngineKind::spar3d: return QStringLiteral("Point-aware, editable, better backsides");
    case EngineKind::step1X: return QStringLiteral("One photo to sharp, printable geometry");
    case EngineKind::hi3DGen: return QStringLiteral("Normal-bridged, crisp edges and relief");
    case EngineKind::pixal3D: return QStringLiteral("Back-projected detail, big-memory");
    case EngineKind::lato2: return QStringLiteral("Artist topology, pick your vertex count");
    }
    return {};
}

QString pickerIcon(EngineKind kind)
{
    switch (kind) {
    case EngineKind::trellis2MLX: return QStringLiteral("cube.fill");
    case EngineKind::objectCapture: return QStringLiteral("camera.viewfinder");
    case EngineKind::tripoSR: return QStringLiteral("bolt.fill");
    case EngineKind::hunyuan3D: return QStringLiteral("sparkles");
    case EngineKind::sf3d: return QStringLiteral("hare.fill");
    case EngineKind::triposG: return QStringLiteral("diamond.fill");
    case EngineKind::sam3DObjects: return QStringLiteral("square.dashed");
    case EngineKind::spar3d: return QStringLiteral("point.3.connected.trianglepath.dotted");
    case EngineKind::step1X: return QStringLiteral("cube.transparent");
    case EngineKind::hi3DGen: return QStringLiteral("cube.transparent.fill");
    case EngineKind::pixal3D: return QStringLiteral("square.stack.3d.up.fill");
    case EngineKind::lato2: return QStringLiteral("grid");
    }
    return {};
}

} // namespace sculptory::storage
