#pragma once

#include "core/GenerationEnums.h"
#include "core/LicenseTerritory.h"
#include "storage/ModelOption.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace sculptory::storage {

enum class ModelRole { generator, dependency };

// How a row's weights are fetched and where they install.
struct ModelInstallKind {
    enum class Case {
        archive,           // one tar.gz on the release server, unpacked into the hub cache
        splitArchive,      // the same cut into parts, joined in order, unpacked into the hub cache
        splitArchivePlain, // parts as above, unpacked into the models folder
        huggingFaceRepo,   // every file of the hub repository, into the models folder
    };

    Case kind = Case::huggingFaceRepo;
    // Archive parts in download order: file names on the release server (whose base address
    // is a setting) or absolute addresses. Empty for a hub repository.
    QStringList urls;
    QString sha256; // of the whole (joined) archive
    qint64 bytes = 0; // size of the whole (joined) archive

    static ModelInstallKind archive(QString url, QString sha256, qint64 bytes);
    static ModelInstallKind splitArchive(QStringList urls, QString sha256, qint64 bytes);
    static ModelInstallKind splitArchivePlain(QStringList urls, QString sha256, qint64 bytes);
    static ModelInstallKind huggingFaceRepo();

    // Installed in the hub-cache layout ("hub/models--owner--name/snapshots/...").
    bool installsInHubCache() const { return kind == Case::archive || kind == Case::splitArchive; }

    friend bool operator==(const ModelInstallKind&, const ModelInstallKind&) = default;
};

// One row of the fixed catalogue of engines ("generators") and the extra weights some of
// them need ("dependencies"). Rows are identified by `id` alone.
struct ModelManifest {
    QString id;
    QString name;
    QString repoID; // hub repository, "owner/name"; empty for Photo Scan
    QString license;
    QString licenseURL;
    QString installFolderName;
    double approxSizeGB = 0;
    int minUnifiedMemoryGB = 0;
    int recommendedUnifiedMemoryGB = 0;
    QMap<QString, QString> sha256; // expected digest by path inside the hub repository
    ModelInstallKind kind;
    ModelRole role = ModelRole::generator;
    core::EngineKind engineKind = core::EngineKind::trellis2MLX;
    QStringList dependencyIDs;
    QString blurb;
    QList<ModelOption> options;
    bool comingSoon = false;
    bool developerOnly = false;
    // Relative path whose existence marks the row installed: inside the install folder, or
    // inside a snapshot folder of it for rows in the hub-cache layout.
    QString installMarker;
    QString licenseNote;
    std::optional<core::LicenseTerritory::Family> licenseFamily;
    std::optional<int> fullFeatureMemoryGB;
    QString reducedFeatureNote;
    int runtimeMemoryGB = 0;
    std::optional<int> reducedRuntimeMemoryGB;

    // The 21 rows in catalogue order, built once (safely from any thread) and never changed.
    static const QList<ModelManifest>& catalog();
    // The generator rows in catalogue order, Photo Scan first.
    static QList<ModelManifest> generators();
    // The generator with `id`; none for a dependency's id or an unknown one.
    static std::optional<ModelManifest> generator(const QString& id);
    // The SDXL texture model and its image-decoder fix, which TripoSG uses for its sharpest
    // texture on large-memory computers; not among TripoSG's own dependencies.
    static QList<ModelManifest> highDetailTextureDeps();
    // The row with `id`, of either role.
    static std::optional<ModelManifest> row(const QString& id);

    // The rows named by `dependencyIDs`, in order; unknown ids are skipped.
    QList<ModelManifest> requiredDependencies() const;
    QString tagline() const;
    QString pickerIcon() const;
};

QString tagline(core::EngineKind kind);
QString pickerIcon(core::EngineKind kind);

} // namespace sculptory::storage
