/*
 * Keeps the program's settings as fields in memory, backed by a UserDefaults store. The
 * constructor fills the fields from the store; after that a setter updates its field, writes the
 * store and emits a changed signal. Several choices are held as raw text, which typed getters such
 * as appearance() translate, with a default for text they do not know. The export folder and the
 * ask-where switch are also copied to the shared ExportDestination, so a new way of changing
 * either must call mirrorExportDestination() as well.
 */
#include "core/AppSettings.h"

#include "core/ErrorCatalog.h"
#include "core/ExportDestination.h"
#include "core/SystemMemory.h"
#include "core/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QVariant>

#include <algorithm>

namespace sculptory::core {

namespace {

// The stored forms: Booleans, texts and the double as themselves, the option map as a map of
// texts, sets as lists of texts (sorted, so that an unchanged set writes the same file), and
// an absent optional text as no entry at all.
QVariant storedForm(bool value) { return value; }
QVariant storedForm(double value) { return value; }
QVariant storedForm(const QString& value) { return value; }
QVariant storedForm(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }

// QVariantMap orders its entries by key, so equal selections give the same stored form whatever
// order the source container has.
QVariant storedForm(const AppSettings::OptionSelections& value)
{
    QVariantMap map;
    for (auto it = value.cbegin(); it != value.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QVariant storedForm(const AppSettings::StringSet& value)
{
    QStringList list(value.cbegin(), value.cend());
    list.sort();
    // Turns the list of strings into a list of variants that each hold a text, which is the shape
    // readStringSet() checks item by item.
    return QVariant(list).toList();
}

// All or nothing: a single entry that is not text discards the whole map, so {"a.b": "x", "c.d":
// 3} reads as empty, not as one selection. The stored map itself is not changed here.
AppSettings::OptionSelections readSelections(const UserDefaults& defaults, const QString& key)
{
    const std::optional<QVariantMap> stored = defaults.mapValue(key);
    if (!stored)
        return {};
    AppSettings::OptionSelections selections;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return {};
        selections.insert(it.key(), it.value().toString());
    }
    return selections;
}

// Follows the same rule as readSelections(): one item of another type empties the whole result.
// Duplicates in the stored list collapse into one.
AppSettings::StringSet readStringSet(const UserDefaults& defaults, const QString& key)
{
    const std::optional<QVariantList> stored = defaults.listValue(key);
    if (!stored)
        return {};
    AppSettings::StringSet set;
    for (const QVariant& item : *stored) {
        if (item.typeId() != QMetaType::QString)
            return {};
        set.insert(item.toString());
    }
    return set;
}

} // namespace

// The store is held by reference and written by the setters, so it must outlive this object.
AppSettings::AppSettings(UserDefaults& defaults, QString defaultGeneratorID, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    connect(&m_defaults, &UserDefaults::saveFailed, this, [this](const QString&, const QString& reason) {
        emit saveFailed(ErrorCatalog::preferencesNotSaved(reason));
    });
    // mirrorExportDestination() reads two of the fields that load() fills, so it has to come
    // second.
    load(defaultGeneratorID);
    mirrorExportDestination();
}

// Maps a property name to its key in the store: "appearanceRaw" loses its last three letters and
// becomes "appearance", while "mockFailStageRaw" is kept whole. Both load() and assign() go
// through here, which keeps reading and writing on the same key. A changed rule would leave values
// already stored under keys that are no longer read.
QString AppSettings::storageKey(QStringView propertyName)
{
    if (propertyName.endsWith(u"Raw") && propertyName != u"mockFailStageRaw")
        return propertyName.chopped(3).toString();
    return propertyName.toString();
}

// Writes the fields directly instead of calling the setters, so nothing is stored and no changed
// signal goes out. A default therefore stays out of the store until something assigns it, and a
// default altered here later also reaches people who never set that value.
void AppSettings::load(const QString& defaultGeneratorID)
{
    const auto text = [this](QStringView property, const QString& fallback) {
        return m_defaults.stringReading(storageKey(property)).value_or(fallback);
    };
    // A Boolean that defaults to false takes the lenient reading; one that defaults to true
    // stays true unless the key holds a Boolean.
    const auto flag = [this](QStringView property) { return m_defaults.boolReading(storageKey(property)); };
    const auto flagOrTrue = [this](QStringView property) {
        return m_defaults.boolValue(storageKey(property)).value_or(true);
    };

    m_onboardingComplete = flag(u"onboardingComplete");
    m_appearanceRaw = text(u"appearanceRaw", QStringLiteral("auto"));
    m_lastSeenVersion = text(u"lastSeenVersion", QString());
    m_defaultPresetRaw = text(u"defaultPresetRaw", QStringLiteral("balanced"));
    m_memoryModeRaw = text(u"memoryModeRaw", QStringLiteral("balanced"));
    m_selectedBackendID = text(u"selectedBackendID", QStringLiteral("trellis2-mlx"));
    m_userChoseBackend = flag(u"userChoseBackend");
    m_modelFolderPath = text(u"modelFolderPath", QString());
    m_selectedGeneratorID = text(u"selectedGeneratorID", defaultGeneratorID);
    m_powerSaver = flag(u"powerSaver");
    m_autoRemoveBackground = flagOrTrue(u"autoRemoveBackground");
    m_autoEngine = flagOrTrue(u"autoEngine");
    // There is no fallback: an absent path stays std::nullopt, which mirrorExportDestination()
    // passes on as no custom folder.
    m_customExportsPath = m_defaults.stringReading(storageKey(u"customExportsPath"));
    m_askWhereToSaveExports = flag(u"askWhereToSaveExports");
    m_includeSourceWith3D = flag(u"includeSourceWith3D");
    m_remindEngineLicenseOnExport = flagOrTrue(u"remindEngineLicenseOnExport");
    m_offerCrashReports = flagOrTrue(u"offerCrashReports");
    m_watermarkExports = flagOrTrue(u"watermarkExports");
    m_sourceBadgeExports = flagOrTrue(u"sourceBadgeExports");
    m_preferHighDetailTexture = flag(u"preferHighDetailTexture");
    m_printQualityRaw = text(u"printQualityRaw", QString());
    m_modelOptionSelections = readSelections(m_defaults, storageKey(u"modelOptionSelections"));
    // Before the sound could be chosen there was only an on/off switch, which played Glass.
    // The old key stays in place; the next assignment stores the new one.
    m_completionSoundName = text(u"completionSoundName", m_defaults.boolReading(QStringLiteral("completionSound"))
                                                             ? QStringLiteral("Glass")
                                                             : QString());
    m_notifyWhenReady = flagOrTrue(u"notifyWhenReady");
    m_seedDefaultRaw = text(u"seedDefaultRaw", QStringLiteral("newEachTime"));
    m_multiDropDefaultRaw = text(u"multiDropDefaultRaw", QStringLiteral("ask"));
    m_showLiveShapePreview = flagOrTrue(u"showLiveShapePreview");
    m_showLogExpanded = flag(u"showLogExpanded");
    m_detailedLogging = flag(u"detailedLogging");
    m_stageTimingsInLog = flag(u"stageTimingsInLog");
    // Without a stored cutoff, reports from before this launch are not offered; the launch
    // time is not written back.
    m_crashScanCutoff = m_defaults.doubleValue(storageKey(u"crashScanCutoff"))
                            .value_or(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    m_debugMode = flag(u"debugMode");
    m_mockFastForward = flag(u"mockFastForward");
    m_mockFailStageRaw = text(u"mockFailStageRaw", QString());
    m_agreedModelLicenses = readStringSet(m_defaults, storageKey(u"agreedModelLicenses"));
    m_territoriesConfirmedOutside = readStringSet(m_defaults, storageKey(u"territoriesConfirmedOutside"));
    m_inBetweenRetentionRaw = text(u"inBetweenRetentionRaw", QStringLiteral("forever"));
    m_keepAwakeWhileGenerating = flagOrTrue(u"keepAwakeWhileGenerating");
    m_pauseQueueOnBattery = flag(u"pauseQueueOnBattery");
}

// The common path of the plain setters. The comparison must come before the assignment, as
// afterwards the two are equal. The store is written even for an equal value;
// keepCrashScanCutoff() depends on this to store a cutoff the field already holds. The signal goes
// out for a real change, after the write and whether or not that succeeded, so memory can be ahead
// of the store. The result tells the caller whether the write was reported as done.
template <typename T>
bool AppSettings::assign(T& field, const T& value, QStringView propertyName, void (AppSettings::*changed)())
{
    const bool different = !(field == value);
    field = value;
    // The field's type picks the storedForm() overload, so a setting of a new type needs its own
    // overload there and a matching reader in load().
    const bool saved = m_defaults.setValue(storageKey(propertyName), storedForm(field));
    if (different)
        emit (this->*changed)();
    return saved;
}

// Sends both settings each time, so it does not matter which of them changed. The path is made
// absolute and cleaned first: "/data/out/../exports/" is handed over as "/data/exports", and a
// relative path is resolved against the working directory of the moment.
void AppSettings::mirrorExportDestination() const
{
    ExportDestination& destination = ExportDestination::shared();
    destination.setAskWhereToSave(m_askWhereToSaveExports);
    // An empty path would name whatever folder the process happens to run in.
    if (m_customExportsPath && !m_customExportsPath->isEmpty())
        destination.setCustomDirectory(QDir::cleanPath(QFileInfo(*m_customExportsPath).absoluteFilePath()));
    else
        destination.setCustomDirectory(std::nullopt);
}

// Like the plain setters after it, this hands assign() three things that must belong to the same
// setting: the field, the property name that load() reads, and the changed signal. The compiler
// cannot catch a mix-up between two settings of the same type; a wrong name would store the value
// under another setting's key.
void AppSettings::setOnboardingComplete(bool value)
{
    assign(m_onboardingComplete, value, u"onboardingComplete", &AppSettings::onboardingCompleteChanged);
}

// The text is not checked: an unknown one is stored as given, and the typed getter answers with
// its default. The other raw-text setters work the same way.
void AppSettings::setAppearanceRaw(const QString& value)
{
    assign(m_appearanceRaw, value, u"appearanceRaw", &AppSettings::appearanceRawChanged);
}

void AppSettings::setLastSeenVersion(const QString& value)
{
    assign(m_lastSeenVersion, value, u"lastSeenVersion", &AppSettings::lastSeenVersionChanged);
}

void AppSettings::setDefaultPresetRaw(const QString& value)
{
    assign(m_defaultPresetRaw, value, u"defaultPresetRaw", &AppSettings::defaultPresetRawChanged);
}

void AppSettings::setMemoryModeRaw(const QString& value)
{
    assign(m_memoryModeRaw, value, u"memoryModeRaw", &AppSettings::memoryModeRawChanged);
}

void AppSettings::setSelectedBackendID(const QString& value)
{
    assign(m_selectedBackendID, value, u"selectedBackendID", &AppSettings::selectedBackendIDChanged);
}

void AppSettings::setUserChoseBackend(bool value)
{
    assign(m_userChoseBackend, value, u"userChoseBackend", &AppSettings::userChoseBackendChanged);
}

// Drops the result of the write. A caller that has to know whether the path was saved uses
// storeModelFolderPath().
void AppSettings::setModelFolderPath(const QString& value)
{
    storeModelFolderPath(value);
}

// A false result does not undo anything: the field keeps the new path and the signal has gone out
// if the path differed.
bool AppSettings::storeModelFolderPath(const QString& value)
{
    return assign(m_modelFolderPath, value, u"modelFolderPath", &AppSettings::modelFolderPathChanged);
}

void AppSettings::setSelectedGeneratorID(const QString& value)
{
    assign(m_selectedGeneratorID, value, u"selectedGeneratorID", &AppSettings::selectedGeneratorIDChanged);
}

void AppSettings::setPowerSaver(bool value)
{
    assign(m_powerSaver, value, u"powerSaver", &AppSettings::powerSaverChanged);
}

void AppSettings::setAutoRemoveBackground(bool value)
{
    assign(m_autoRemoveBackground, value, u"autoRemoveBackground", &AppSettings::autoRemoveBackgroundChanged);
}

void AppSettings::setAutoEngine(bool value)
{
    assign(m_autoEngine, value, u"autoEngine", &AppSettings::autoEngineChanged);
}

// Both std::nullopt and an empty text end the use of a custom folder, but they are stored
// differently: the first as no entry, the second as a text.
void AppSettings::setCustomExportsPath(const std::optional<QString>& value)
{
    assign(m_customExportsPath, value, u"customExportsPath", &AppSettings::customExportsPathChanged);
    // Without this call the shared ExportDestination would not learn of the new folder, as
    // assign() updates just the field and the store.
    mirrorExportDestination();
}

void AppSettings::setAskWhereToSaveExports(bool value)
{
    assign(m_askWhereToSaveExports, value, u"askWhereToSaveExports", &AppSettings::askWhereToSaveExportsChanged);
    // Needed for the same reason as in setCustomExportsPath().
    mirrorExportDestination();
}

void AppSettings::setIncludeSourceWith3D(bool value)
{
    assign(m_includeSourceWith3D, value, u"includeSourceWith3D", &AppSettings::includeSourceWith3DChanged);
}

void AppSettings::setRemindEngineLicenseOnExport(bool value)
{
    assign(m_remindEngineLicenseOnExport, value, u"remindEngineLicenseOnExport",
           &AppSettings::remindEngineLicenseOnExportChanged);
}

void AppSettings::setOfferCrashReports(bool value)
{
    assign(m_offerCrashReports, value, u"offerCrashReports", &AppSettings::offerCrashReportsChanged);
}

void AppSettings::setWatermarkExports(bool value)
{
    assign(m_watermarkExports, value, u"watermarkExports", &AppSettings::watermarkExportsChanged);
}

void AppSettings::setSourceBadgeExports(bool value)
{
    assign(m_sourceBadgeExports, value, u"sourceBadgeExports", &AppSettings::sourceBadgeExportsChanged);
}

void AppSettings::setPreferHighDetailTexture(bool value)
{
    assign(m_preferHighDetailTexture, value, u"preferHighDetailTexture", &AppSettings::preferHighDetailTextureChanged);
}

void AppSettings::setPrintQualityRaw(const QString& value)
{
    assign(m_printQualityRaw, value, u"printQualityRaw", &AppSettings::printQualityRawChanged);
}

// Replaces the whole map, so entries absent from the new one are lost. To change one option and
// keep the others, use setOption().
void AppSettings::setModelOptionSelections(const OptionSelections& value)
{
    assign(m_modelOptionSelections, value, u"modelOptionSelections", &AppSettings::modelOptionSelectionsChanged);
}

// Writes the newer key, which load() prefers to the old on/off switch at the next start.
void AppSettings::setCompletionSoundName(const QString& value)
{
    assign(m_completionSoundName, value, u"completionSoundName", &AppSettings::completionSoundNameChanged);
}

void AppSettings::setNotifyWhenReady(bool value)
{
    assign(m_notifyWhenReady, value, u"notifyWhenReady", &AppSettings::notifyWhenReadyChanged);
}

void AppSettings::setSeedDefaultRaw(const QString& value)
{
    assign(m_seedDefaultRaw, value, u"seedDefaultRaw", &AppSettings::seedDefaultRawChanged);
}

void AppSettings::setMultiDropDefaultRaw(const QString& value)
{
    assign(m_multiDropDefaultRaw, value, u"multiDropDefaultRaw", &AppSettings::multiDropDefaultRawChanged);
}

void AppSettings::setShowLiveShapePreview(bool value)
{
    assign(m_showLiveShapePreview, value, u"showLiveShapePreview", &AppSettings::showLiveShapePreviewChanged);
}

void AppSettings::setShowLogExpanded(bool value)
{
    assign(m_showLogExpanded, value, u"showLogExpanded", &AppSettings::showLogExpandedChanged);
}

void AppSettings::setDetailedLogging(bool value)
{
    assign(m_detailedLogging, value, u"detailedLogging", &AppSettings::detailedLoggingChanged);
}

void AppSettings::setStageTimingsInLog(bool value)
{
    assign(m_stageTimingsInLog, value, u"stageTimingsInLog", &AppSettings::stageTimingsInLogChanged);
}

// The value is in seconds since the Unix epoch with a fraction, the unit in which load() computes
// its default: 1500 ms is 1.5.
void AppSettings::setCrashScanCutoff(double value)
{
    assign(m_crashScanCutoff, value, u"crashScanCutoff", &AppSettings::crashScanCutoffChanged);
}

// Makes the cutoff that load() took from the clock permanent; otherwise the next start would
// compute a later one. A cutoff already stored is left alone. As the field holds this very value,
// assign() writes it without emitting crashScanCutoffChanged.
void AppSettings::keepCrashScanCutoff()
{
    if (!m_defaults.doubleValue(storageKey(u"crashScanCutoff")))
        setCrashScanCutoff(m_crashScanCutoff);
}

void AppSettings::setDebugMode(bool value)
{
    assign(m_debugMode, value, u"debugMode", &AppSettings::debugModeChanged);
}

void AppSettings::setMockFastForward(bool value)
{
    assign(m_mockFastForward, value, u"mockFastForward", &AppSettings::mockFastForwardChanged);
}

void AppSettings::setMockFailStageRaw(const QString& value)
{
    assign(m_mockFailStageRaw, value, u"mockFailStageRaw", &AppSettings::mockFailStageRawChanged);
}

// Replaces the whole set: to record one more licence, pass the current set with the new one added.
void AppSettings::setAgreedModelLicenses(const StringSet& value)
{
    assign(m_agreedModelLicenses, value, u"agreedModelLicenses", &AppSettings::agreedModelLicensesChanged);
}

void AppSettings::setTerritoriesConfirmedOutside(const StringSet& value)
{
    assign(m_territoriesConfirmedOutside, value, u"territoriesConfirmedOutside",
           &AppSettings::territoriesConfirmedOutsideChanged);
}

void AppSettings::setInBetweenRetentionRaw(const QString& value)
{
    assign(m_inBetweenRetentionRaw, value, u"inBetweenRetentionRaw", &AppSettings::inBetweenRetentionRawChanged);
}

void AppSettings::setKeepAwakeWhileGenerating(bool value)
{
    assign(m_keepAwakeWhileGenerating, value, u"keepAwakeWhileGenerating",
           &AppSettings::keepAwakeWhileGeneratingChanged);
}

void AppSettings::setPauseQueueOnBattery(bool value)
{
    assign(m_pauseQueueOnBattery, value, u"pauseQueueOnBattery", &AppSettings::pauseQueueOnBatteryChanged);
}

// An unknown text such as "sepia" reads as automatic. The field and the store keep that text, so
// reading a setting does not alter it.
AppAppearance AppSettings::appearance() const
{
    return appAppearanceFromRaw(m_appearanceRaw).value_or(AppAppearance::automatic);
}

// Goes through the raw setter, so the choice is stored and appearanceRawChanged is the signal to
// listen for. The other typed setters also hand over to their raw ones.
void AppSettings::setAppearance(AppAppearance appearance) { setAppearanceRaw(toRaw(appearance)); }

GenerationPreset AppSettings::defaultPreset() const
{
    return generationPresetFromRaw(m_defaultPresetRaw).value_or(GenerationPreset::balanced);
}

void AppSettings::setDefaultPreset(GenerationPreset preset) { setDefaultPresetRaw(toRaw(preset)); }

SeedDefault AppSettings::seedDefault() const
{
    return seedDefaultFromRaw(m_seedDefaultRaw).value_or(SeedDefault::newEachTime);
}

void AppSettings::setSeedDefault(SeedDefault seedDefault) { setSeedDefaultRaw(toRaw(seedDefault)); }

MultiDropDefault AppSettings::multiDropDefault() const
{
    return multiDropDefaultFromRaw(m_multiDropDefaultRaw).value_or(MultiDropDefault::ask);
}

void AppSettings::setMultiDropDefault(MultiDropDefault multiDropDefault)
{
    setMultiDropDefaultRaw(toRaw(multiDropDefault));
}

// A text that is not recognised leads to keepForever, so an unreadable setting does not shorten
// the retention.
InBetweenRetention AppSettings::inBetweenRetention() const
{
    return inBetweenRetentionFromRaw(m_inBetweenRetentionRaw).value_or(InBetweenRetention::keepForever);
}

void AppSettings::setInBetweenRetention(InBetweenRetention retention) { setInBetweenRetentionRaw(toRaw(retention)); }

// The default depends on the computer: without a recognised choice, the physical memory decides,
// afresh on each call. The result is not stored, so the same preferences can give another quality
// on a computer with a different amount of memory.
PrintQuality AppSettings::printQuality() const
{
    if (const std::optional<PrintQuality> chosen = printQualityFromRaw(m_printQualityRaw))
        return *chosen;
    return printQualityForMemory(physicalMemoryGB());
}

// Gives a cleaned absolute path as text, for example "/data/models" for "/data/./models/". An
// empty field means that no folder is set.
std::optional<QString> AppSettings::modelFolderURL() const
{
    if (m_modelFolderPath.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(QFileInfo(m_modelFolderPath).absoluteFilePath());
}

// Selections are keyed by generator and option joined with a dot, so generator "a" and option "b"
// are looked up as "a.b". A stored value that the caller does not permit is passed over but stays
// in the map, and applies again once it is permitted.
QString AppSettings::optionValue(const QString& generatorID, const QString& optionID,
                                 const QStringList& permittedValues, const QString& effectiveDefault) const
{
    const auto stored = m_modelOptionSelections.constFind(generatorID + u'.' + optionID);
    if (stored != m_modelOptionSelections.constEnd() && permittedValues.contains(*stored))
        return *stored;
    return effectiveDefault;
}

// Changes one entry in place, so assign(), which compares a whole new value with the old, is not
// used. The signal therefore goes out even when the value is the same as before. The value is not
// checked here; optionValue() compares it with the permitted ones when reading.
void AppSettings::setOption(const QString& generatorID, const QString& optionID, const QString& value)
{
    m_modelOptionSelections.insert(generatorID + u'.' + optionID, value);
    m_defaults.setValue(storageKey(u"modelOptionSelections"), storedForm(m_modelOptionSelections));
    emit modelOptionSelectionsChanged();
}

} // namespace sculptory::core

#include "moc_AppSettings.cpp"
