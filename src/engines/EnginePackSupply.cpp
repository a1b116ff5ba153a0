/*
 * Decides how an engine's pack can be obtained on this computer: by downloading a published
 * release, by building it locally, or not at all, with a reason to show. The supply gathers the
 * data file, compute device, builder folder and Python that the decision rests on, and turns the
 * preferences into a release source. The caller passes that source to the decision, which looks at
 * files on disk but starts no process and fetches nothing.
 */
#include "engines/EnginePackSupply.h"

#include "core/InstalledData.h"
#include "core/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace sculptory::engines {

namespace {

constexpr const char* kBuilderScript = "packtool.py";

} // namespace

EnginePackReleaseSource EnginePackReleaseSource::fromDefaults(const core::UserDefaults& defaults)
{
    // The runners folder may stay empty here because the release source is made from the data
    // file, the preferences and the device alone.
    return EnginePackSupply::system({}).releaseSource(defaults);
}

EnginePackSupply EnginePackSupply::system(const QString& runnersFolder)
{
    EnginePackSupply supply;
    const QString data = core::InstalledData::folderHolding(QString::fromLatin1(kReleaseDataFileName));
    supply.dataFile = QDir(data).filePath(QString::fromLatin1(kReleaseDataFileName));
    supply.device = detectComputeDevice();
    supply.builderFolder = QDir(data).filePath(QStringLiteral("packs"));
    supply.builderPython = QStandardPaths::findExecutable(QStringLiteral("python3"));
    supply.runnersFolder = runnersFolder;
    return supply;
}

EnginePackReleaseSource EnginePackSupply::releaseSource(const core::UserDefaults& defaults) const
{
    return EnginePackReleaseSource::fromConfiguration(dataFile, defaults, device);
}

QString EnginePackSupply::lockFile(const QString& packName) const
{
    // The device is part of the name, so each device has its own lock for the same pack, whereas
    // the recipe below is shared by all devices.
    return QDir(builderFolder).filePath(QStringLiteral("locks/") + packName + u'.' + toRaw(device)
                                        + QStringLiteral(".lock.json"));
}

QString EnginePackSupply::recipeFile(const QString& packName) const
{
    return QDir(builderFolder).filePath(QStringLiteral("recipes/") + packName + QStringLiteral(".toml"));
}

QString EnginePackLocalBuild::recipeFile() const
{
    // Gives the same path as the supply's recipe file, since the offer sets the recipes folder to
    // "recipes" inside the builder folder.
    return QDir(recipesFolder).filePath(packName + QStringLiteral(".toml"));
}

QString EnginePackLocalBuild::madeLockFile(const QString& packFolder) const
{
    // Named like a committed lock but kept under the pack folder, so a lock made on this computer
    // stays apart from those in the builder folder.
    return QDir(packFolder).filePath(QStringLiteral(".locks/") + packName + u'.' + device + QStringLiteral(".lock.json"));
}

bool needsNvidiaGpu(core::EngineKind kind)
{
    // The engines whose runner scripts refuse the processor (`needs_cuda`), as their upstream
    // code runs on CUDA only; a test holds the two lists together.
    switch (kind) {
    case core::EngineKind::trellis2MLX:
    case core::EngineKind::triposG:
    case core::EngineKind::hunyuan3D:
    case core::EngineKind::hi3DGen:
    case core::EngineKind::pixal3D:
    case core::EngineKind::sam3DObjects:
    case core::EngineKind::step1X:
        return true;
    // A newly added engine kind lands here and counts as not needing the GPU until it is listed
    // above.
    default:
        return false;
    }
}

EnginePackOffer offerFor(core::EngineKind kind, const EnginePackSupply& supply, const EnginePackReleaseSource& source)
{
    EnginePackOffer offer;
    const std::optional<QString> pack = packNameFor(kind);
    if (!pack)
        return offer;
    // The release is stored before it is judged, so an unpublished record still travels with a
    // local build offer or a refusal.
    offer.release = releaseFor(kind, source);
    if (offer.release && offer.release->isPublished()) {
        offer.kind = EnginePackOffer::Kind::download;
        return offer;
    }

    const QString device = displayName(supply.device);
    const QString lock = supply.lockFile(*pack);
    // Either file is enough to go on: a committed lock is used as it is, and a recipe alone means
    // the lock has yet to be made.
    const bool committed = QFileInfo(lock).isFile();
    if (!committed && !QFileInfo(supply.recipeFile(*pack)).isFile()) {
        offer.reason = source.server.isEmpty()
            ? QStringLiteral("No %1 engine pack is published for Linux yet, and this build has no lock to build one here.")
                  .arg(device)
            : QStringLiteral("The release server lists no checked %1 engine pack for it, and this build has no lock to "
                             "build one here.")
                  .arg(device);
        return offer;
    }
    const QString builder = QDir(supply.builderFolder).filePath(QString::fromLatin1(kBuilderScript));
    if (!QFileInfo(builder).isFile()) {
        offer.reason = QStringLiteral("This installation lacks the pack builder (%1), so the engine can't be built here.")
                           .arg(QDir::toNativeSeparators(builder));
        return offer;
    }
    if (supply.builderPython.isEmpty()) {
        offer.reason = QStringLiteral("Building its engine here needs Python 3 (python3), which is not installed.");
        return offer;
    }
    offer.kind = EnginePackOffer::Kind::localBuild;
    // An empty lock path tells the builder's caller that only the recipe exists. The device is
    // passed in the same raw form that the lock file names use, so both name the same build.
    offer.localBuild = EnginePackLocalBuild{supply.builderPython,
                                            builder,
                                            committed ? lock : QString(),
                                            supply.runnersFolder,
                                            QDir(supply.builderFolder).filePath(QStringLiteral("recipes")),
                                            *pack,
                                            toRaw(supply.device)};
    return offer;
}

} // namespace sculptory::engines
