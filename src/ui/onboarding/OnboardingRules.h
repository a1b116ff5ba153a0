#pragma once

// The walkthrough's rules apart from its widgets: the machine check, the memory sentence,
// the drive notes and the recommended drive, and the ready step's summary.

#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelManifest.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sculptory::ui::onboarding {

// What this computer brings to the engines.
struct MachineFacts {
    QString processorName;
    bool is64Bit = true;
    int memoryGB = 0;
    // Whether an OpenGL 3.3 core context can be made; none until the check has answered.
    std::optional<bool> openGL33;
};

inline constexpr int kMinimumMemoryGB = 8;

// The notice that ends the welcome step on a computer that cannot run Sculptory; none when
// it can (or while the graphics check has not answered).
std::optional<QString> machineNotice(const MachineFacts& facts);
// Whether the welcome step lets the walkthrough go on.
bool machineSupported(const MachineFacts& facts);
// The processor fact row's detail.
QString processorDetail(const MachineFacts& facts);

// "Memory · runs every engine", "… but one", "… all but 3 engines".
QString memorySentence(int enginesThatDoNotFit);

// Free space below which a drive is too full for engines.
inline constexpr std::int64_t kEngineRoomBytes = 15'000'000'000;

using VolumeInfo = storage::ExternalWorkspaceManager::VolumeInfo;
// The drive recommended among `volumes`: enough room, external beats internal, then more
// free space, the earlier on a tie. -1 when none has room.
qsizetype recommendedVolume(const QList<VolumeInfo>& volumes);
// The line under a drive's name.
QString volumeNote(const QList<VolumeInfo>& volumes, qsizetype index);

// "A is", "A and B are", "A, B and C are"; empty for no names.
QString subjectList(const QStringList& names);
// The ready step's engines row.
QString readyEnginesTitle(qsizetype ready, qsizetype pending);
// `fromOnePhoto` says whether one of the ready engines builds a model from a single photo; when
// none does (Photo Scan alone is ready) the sentence says what a scan needs instead.
QString readyEnginesDetail(const QStringList& ready, const QStringList& pending, bool fromOnePhoto = true);

// "2 / 4".
QString progressText(int step, int count);

// Whether `row` is Photo Scan, which COLMAP on this computer runs without a download.
inline bool isPhotoScan(const storage::ModelManifest& row)
{
    return row.engineKind == core::EngineKind::objectCapture;
}

} // namespace sculptory::ui::onboarding
