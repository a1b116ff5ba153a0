#pragma once

// What one engine row says: its status line and tone, progress, size and main action, decided
// from the engine's availability and install facts; which dependencies go with a removed
// engine; and how the engine's model licence is classed and worded. Pure functions.

#include "ui/settings/engines/ModelAvailability.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace sculptory::storage {
struct ModelManifest;
}

namespace sculptory::ui::settings {

struct EngineRowStatus {
    enum class Tone { normal, warning, danger };
    enum class Action { remove, get, retry, installRuntime, stop, ready, changeTerritory, none };

    QString subtitle;
    Tone tone = Tone::normal;
    std::optional<double> progress;
    QString size;
    Action action = Action::none;
    bool dimmed = false;

    friend bool operator==(const EngineRowStatus&, const EngineRowStatus&) = default;

    struct Inputs {
        ModelAvailability availability;
        QString tagline;
        bool isGeometryOnly = false;
        bool isBuiltIn = false;
        double approxSizeGB = 0;
        std::int64_t installedBytes = 0;
        int neededGB = 0;
        int minMemoryGB = 0;
        int physicalGB = 0;
        std::optional<double> runtimeInstallFraction;
    };

    static EngineRowStatus make(const Inputs& in);
    // "12 GB" from 10 up, "9.5 GB" below.
    static QString sizeText(double gb);
    // The engine's required dependencies that no other installed generator names, in order.
    // `dependencies` are the engine's own required dependencies.
    static QList<storage::ModelManifest> dependenciesToRemove(const storage::ModelManifest& engine,
                                                             const QList<storage::ModelManifest>& dependencies,
                                                             const QList<storage::ModelManifest>& otherInstalledGenerators);
};

// How an engine's model licence is presented. `dependencies` are the engine's required
// dependencies, whose notes count as the engine's.
enum class EngineLicenceBadge { commercialUseAllowed, restricted, partOfSystem };

EngineLicenceBadge classifyLicence(const storage::ModelManifest& engine, const QList<storage::ModelManifest>& dependencies);
// "Its licence does not permit use in EU, UK, South Korea"; none unless restricted.
std::optional<QString> licenceRestrictionLine(const storage::ModelManifest& engine,
                                              const QList<storage::ModelManifest>& dependencies);
// Every non-empty licence note of the engine and its dependencies, a blank line between.
QString licenceTerms(const storage::ModelManifest& engine, const QList<storage::ModelManifest>& dependencies);
// The badge's text: "Commercial use allowed", "Restricted · read terms", "Uses COLMAP".
QString badgeText(EngineLicenceBadge badge);

} // namespace sculptory::ui::settings
