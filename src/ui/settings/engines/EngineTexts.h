#pragma once

// The words of the engine manager that are worth pinning by themselves: engine names and
// purposes, what a pack update adds, the storage line, the memory note of a model card, the
// territory and licence questions and the failure report. Pure.

#include "core/GenerationEnums.h"
#include "core/LicenseTerritory.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sculptory::storage {
struct ModelManifest;
}

namespace sculptory::ui::settings::EngineTexts {

QString displayName(core::EngineKind kind); // "TRELLIS.2", "Photo Scan", ...
QString purpose(core::EngineKind kind);     // "Fast draft.", ...

// " Adds fast geometry-only export, high-detail geometry." (with the leading space); empty
// for no capabilities.
QString updateAdds(const QStringList& capabilities);

// "48 GB on Archive · 612 GB free"; none without a workspace or with its drive unplugged.
std::optional<QString> storageSummary(bool configured, bool mounted, std::int64_t installedBytes,
                                      const std::optional<QString>& volumeName,
                                      const std::optional<std::int64_t>& freeBytes);

// The memory note of a model card, with the level it is shown at; none when the row fits well.
struct MemoryNote {
    enum class Level { danger, warning, info };
    Level level;
    QString text;
    friend bool operator==(const MemoryNote&, const MemoryNote&) = default;
};
std::optional<MemoryNote> memoryNote(const storage::ModelManifest& row, int physicalGB);

// The territory question and the licence question for a row.
QString regionPromptMessage(const storage::ModelManifest& row);
QString licencePromptMessage(const storage::ModelManifest& row);
// What building an engine here fetches and from where (`sources`: one bulleted line per host).
QString packSourcesMessage(const QString& engineName, const QString& sources);
QString licenceAgreeTitle(const storage::ModelManifest& row);

// The text "Copy error details" puts on the clipboard.
QString failureReport(const QString& failure, const std::optional<QString>& targetPackVersion,
                      const QString& diagnosticsSummary);

// "Verifying and installing… 1:15" for the seconds since verification began.
QString verifyingText(std::int64_t elapsedSeconds);

} // namespace sculptory::ui::settings::EngineTexts
