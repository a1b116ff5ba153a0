/*
 * Turns plain facts about the machine, its drives and its engines into the walkthrough's decisions
 * and sentences. The functions keep no state and touch no widgets, so each result depends only on
 * the arguments and the constants in the header. The machine functions share `MachineFacts`, whose
 * graphics answer may still be missing, and `volumeNote` relies on `recommendedVolume` so that the
 * note and the recommendation agree.
 */
#include "ui/onboarding/OnboardingRules.h"

#include "app/AutoEnginePick.h"

namespace sculptory::ui::onboarding {

std::optional<QString> machineNotice(const MachineFacts& facts)
{
    // While the graphics answer is missing no notice is given, even if memory is already known to
    // be too low.
    if (machineSupported(facts) || !facts.openGL33.has_value())
        return std::nullopt;
    return QStringLiteral("Sculptory requires a 64-bit computer with at least %1 GB of memory and OpenGL 3.3 graphics.")
        .arg(kMinimumMemoryGB);
}

bool machineSupported(const MachineFacts& facts)
{
    // A missing graphics answer counts as unsupported. During the check the machine is thus
    // neither supported nor given a notice. Exactly 8 GB passes and 7 GB does not.
    return facts.is64Bit && facts.memoryGB >= kMinimumMemoryGB && facts.openGL33.value_or(false);
}

QString processorDetail(const MachineFacts& facts)
{
    // The order matters: a processor that is not 64-bit is reported without waiting for the
    // graphics answer.
    if (!facts.is64Bit)
        return QStringLiteral("A 64-bit processor is required");
    if (!facts.openGL33.has_value())
        return QStringLiteral("64-bit · checking graphics\u2026");
    return *facts.openGL33 ? QStringLiteral("64-bit · OpenGL 3.3") : QStringLiteral("OpenGL 3.3 is required");
}

QString memorySentence(int enginesThatDoNotFit)
{
    if (enginesThatDoNotFit == 0)
        return QStringLiteral("Memory \u00b7 runs every engine");
    if (enginesThatDoNotFit == 1)
        return QStringLiteral("Memory \u00b7 runs every engine but one");
    return QStringLiteral("Memory \u00b7 runs all but %1 engines").arg(enginesThatDoNotFit);
}

qsizetype recommendedVolume(const QList<VolumeInfo>& volumes)
{
    qsizetype best = -1;
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        const VolumeInfo& candidate = volumes[i];
        // Drives without engine room are left out before any comparison, so an external drive with
        // 14 GB free loses to an internal one with 20 GB.
        if (candidate.freeBytes < kEngineRoomBytes)
            continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const VolumeInfo& current = volumes[best];
        // External wins over internal whatever the space: external with 20 GB free beats internal
        // with 500 GB. Free space decides only between drives of the same sort, and the strict
        // comparison keeps the earlier one on a tie.
        const bool better = (candidate.isExternal && !current.isExternal)
            || (candidate.isExternal == current.isExternal && candidate.freeBytes > current.freeBytes);
        if (better)
            best = i;
    }
    return best;
}

QString volumeNote(const QList<VolumeInfo>& volumes, qsizetype index)
{
    // `index` must be a valid position in `volumes`; it is not checked.
    const VolumeInfo& volume = volumes[index];
    if (volume.freeBytes < kEngineRoomBytes)
        return QStringLiteral("Too full for engines (6 to 15 GB each)");
    const qsizetype recommended = recommendedVolume(volumes);
    // Drives are matched by path, not by index, so two entries with the same path get the same
    // recommendation.
    if (recommended >= 0 && volumes[recommended].path == volume.path)
        return volume.isExternal ? QStringLiteral("External \u00b7 recommended") : QStringLiteral("Recommended");
    return volume.isExternal ? QStringLiteral("External") : QStringLiteral("Internal disk");
}

QString subjectList(const QStringList& names)
{
    switch (names.size()) {
    case 0: return {};
    case 1: return names.first() + QStringLiteral(" is");
    case 2: return names[0] + QStringLiteral(" and ") + names[1] + QStringLiteral(" are");
    // Commas join all names but the last: for A, B and C, `mid(0, 2)` gives "A, B", and " and C
    // are" follows.
    default: return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last()
                    + QStringLiteral(" are");
    }
}

QString readyEnginesTitle(qsizetype ready, qsizetype pending)
{
    if (ready == 1)
        return QStringLiteral("1 engine ready");
    QString title = QString::number(ready) + QStringLiteral(" engines ready");
    if (pending > 0)
        title += QStringLiteral(" \u00b7 ") + QString::number(pending) + QStringLiteral(" downloading");
    return title;
}

QString readyEnginesDetail(const QStringList& ready, const QStringList& pending, bool fromOnePhoto)
{
    // Pending downloads take precedence over ready engines, and `fromOnePhoto` matters only when
    // something is ready and nothing is pending. With both lists empty the closing sentence about
    // adding a model later is used.
    if (!pending.isEmpty())
        return pending.join(QStringLiteral(", ")) + QStringLiteral(" continues in Activity.");
    if (!ready.isEmpty() && !fromOnePhoto)
        return subjectList(ready)
            + QStringLiteral(" ready to use. Drop in at least %1 photos of one object from different angles and generate.")
                  .arg(app::AutoEnginePick::kScanMinimum);
    if (!ready.isEmpty())
        return subjectList(ready) + QStringLiteral(" ready to use. Drop in a photo and generate.");
    return QStringLiteral("You did not add a model, which is fine. You can add one any time from the model picker or "
                          "Settings, and it downloads in the background.");
}

QString progressText(int step, int count)
{
    // `step` counts from zero, so step 1 of 4 reads "2 / 4".
    return QStringLiteral("%1 / %2").arg(step + 1).arg(count);
}

} // namespace sculptory::ui::onboarding
