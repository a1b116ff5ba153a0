#pragma once

#include "core/AppAppearance.h"
#include "core/AppError.h"
#include "core/GenerationEnums.h"
#include "core/PreferenceEnums.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace sculptory::core {

class UserDefaults;

// The user's preferences. Every preference is loaded once, when the object is made, and
// written back to the user's defaults at the moment it is assigned, changed or not; its
// change signal fires only when the value really changed. Other parts of the application
// read some of these keys straight from the user's defaults, so keys and stored kinds are a
// fixed format: a preference is stored under its property name, a name ending in "Raw"
// without that ending (storageKey()).
//
// One instance per process, made by the application model over the standard user defaults;
// it lives on the GUI thread. Loading never writes; a stored value of the wrong kind reads
// as the default and stays in place until the preference is next assigned. A value that
// cannot be written keeps its new value for this session and is reported by `saveFailed`.
class AppSettings : public QObject {
    Q_OBJECT

public:
    // Generator option choices, keyed by generator id, a full stop and the option id.
    using OptionSelections = QMap<QString, QString>;
    using StringSet = QSet<QString>;

    Q_PROPERTY(bool onboardingComplete READ onboardingComplete WRITE setOnboardingComplete NOTIFY onboardingCompleteChanged)
    Q_PROPERTY(QString appearanceRaw READ appearanceRaw WRITE setAppearanceRaw NOTIFY appearanceRawChanged)
    Q_PROPERTY(QString lastSeenVersion READ lastSeenVersion WRITE setLastSeenVersion NOTIFY lastSeenVersionChanged)
    Q_PROPERTY(QString defaultPresetRaw READ defaultPresetRaw WRITE setDefaultPresetRaw NOTIFY defaultPresetRawChanged)
    Q_PROPERTY(QString memoryModeRaw READ memoryModeRaw WRITE setMemoryModeRaw NOTIFY memoryModeRawChanged)
    Q_PROPERTY(QString selectedBackendID READ selectedBackendID WRITE setSelectedBackendID NOTIFY selectedBackendIDChanged)
    Q_PROPERTY(bool userChoseBackend READ userChoseBackend WRITE setUserChoseBackend NOTIFY userChoseBackendChanged)
    Q_PROPERTY(QString modelFolderPath READ modelFolderPath WRITE setModelFolderPath NOTIFY modelFolderPathChanged)
    Q_PROPERTY(QString selectedGeneratorID READ selectedGeneratorID WRITE setSelectedGeneratorID NOTIFY selectedGeneratorIDChanged)
    Q_PROPERTY(bool powerSaver READ powerSaver WRITE setPowerSaver NOTIFY powerSaverChanged)
    Q_PROPERTY(bool autoRemoveBackground READ autoRemoveBackground WRITE setAutoRemoveBackground NOTIFY autoRemoveBackgroundChanged)
    Q_PROPERTY(bool autoEngine READ autoEngine WRITE setAutoEngine NOTIFY autoEngineChanged)
    Q_PROPERTY(std::optional<QString> customExportsPath READ customExportsPath WRITE setCustomExportsPath NOTIFY customExportsPathChanged)
    Q_PROPERTY(bool askWhereToSaveExports READ askWhereToSaveExports WRITE setAskWhereToSaveExports NOTIFY askWhereToSaveExportsChanged)
    Q_PROPERTY(bool includeSourceWith3D READ includeSourceWith3D WRITE setIncludeSourceWith3D NOTIFY includeSourceWith3DChanged)
    Q_PROPERTY(bool remindEngineLicenseOnExport READ remindEngineLicenseOnExport WRITE setRemindEngineLicenseOnExport NOTIFY remindEngineLicenseOnExportChanged)
    Q_PROPERTY(bool offerCrashReports READ offerCrashReports WRITE setOfferCrashReports NOTIFY offerCrashReportsChanged)
    Q_PROPERTY(bool watermarkExports READ watermarkExports WRITE setWatermarkExports NOTIFY watermarkExportsChanged)
    Q_PROPERTY(bool sourceBadgeExports READ sourceBadgeExports WRITE setSourceBadgeExports NOTIFY sourceBadgeExportsChanged)
    Q_PROPERTY(bool preferHighDetailTexture READ preferHighDetailTexture WRITE setPreferHighDetailTexture NOTIFY preferHighDetailTextureChanged)
    Q_PROPERTY(QString printQualityRaw READ printQualityRaw WRITE setPrintQualityRaw NOTIFY printQualityRawChanged)
    Q_PROPERTY(OptionSelections modelOptionSelections READ modelOptionSelections WRITE setModelOptionSelections NOTIFY modelOptionSelectionsChanged)
    Q_PROPERTY(QString completionSoundName READ completionSoundName WRITE setCompletionSoundName NOTIFY completionSoundNameChanged)
    Q_PROPERTY(bool notifyWhenReady READ notifyWhenReady WRITE setNotifyWhenReady NOTIFY notifyWhenReadyChanged)
    Q_PROPERTY(QString seedDefaultRaw READ seedDefaultRaw WRITE setSeedDefaultRaw NOTIFY seedDefaultRawChanged)
    Q_PROPERTY(QString multiDropDefaultRaw READ multiDropDefaultRaw WRITE setMultiDropDefaultRaw NOTIFY multiDropDefaultRawChanged)
    Q_PROPERTY(bool showLiveShapePreview READ showLiveShapePreview WRITE setShowLiveShapePreview NOTIFY showLiveShapePreviewChanged)
    Q_PROPERTY(bool showLogExpanded READ showLogExpanded WRITE setShowLogExpanded NOTIFY showLogExpandedChanged)
    Q_PROPERTY(bool detailedLogging READ detailedLogging WRITE setDetailedLogging NOTIFY detailedLoggingChanged)
    Q_PROPERTY(bool stageTimingsInLog READ stageTimingsInLog WRITE setStageTimingsInLog NOTIFY stageTimingsInLogChanged)
    Q_PROPERTY(double crashScanCutoff READ crashScanCutoff WRITE setCrashScanCutoff NOTIFY crashScanCutoffChanged)
    Q_PROPERTY(bool debugMode READ debugMode WRITE setDebugMode NOTIFY debugModeChanged)
    Q_PROPERTY(bool mockFastForward READ mockFastForward WRITE setMockFastForward NOTIFY mockFastForwardChanged)
    Q_PROPERTY(QString mockFailStageRaw READ mockFailStageRaw WRITE setMockFailStageRaw NOTIFY mockFailStageRawChanged)
    Q_PROPERTY(StringSet agreedModelLicenses READ agreedModelLicenses WRITE setAgreedModelLicenses NOTIFY agreedModelLicensesChanged)
    Q_PROPERTY(StringSet territoriesConfirmedOutside READ territoriesConfirmedOutside WRITE setTerritoriesConfirmedOutside NOTIFY territoriesConfirmedOutsideChanged)
    Q_PROPERTY(QString inBetweenRetentionRaw READ inBetweenRetentionRaw WRITE setInBetweenRetentionRaw NOTIFY inBetweenRetentionRawChanged)
    Q_PROPERTY(bool keepAwakeWhileGenerating READ keepAwakeWhileGenerating WRITE setKeepAwakeWhileGenerating NOTIFY keepAwakeWhileGeneratingChanged)
    Q_PROPERTY(bool pauseQueueOnBattery READ pauseQueueOnBattery WRITE setPauseQueueOnBattery NOTIFY pauseQueueOnBatteryChanged)

    // `defaultGeneratorID` is the first generator of the engine catalogue, the engine new
    // users start with.
    AppSettings(UserDefaults& defaults, QString defaultGeneratorID, QObject* parent = nullptr);

    // The key a preference is stored under: its property name, with a final "Raw" dropped
    // (except for "mockFailStageRaw", which keeps it).
    static QString storageKey(QStringView propertyName);

    // The first-run walkthrough has been finished.
    bool onboardingComplete() const { return m_onboardingComplete; }
    void setOnboardingComplete(bool value);
    // Window appearance (raw AppAppearance).
    const QString& appearanceRaw() const { return m_appearanceRaw; }
    void setAppearanceRaw(const QString& value);
    // The version whose What's New was last shown.
    const QString& lastSeenVersion() const { return m_lastSeenVersion; }
    void setLastSeenVersion(const QString& value);
    // Preset for new projects (raw GenerationPreset).
    const QString& defaultPresetRaw() const { return m_defaultPresetRaw; }
    void setDefaultPresetRaw(const QString& value);
    // Raw MemoryMode handed to the backends; readers take any other text as balanced.
    const QString& memoryModeRaw() const { return m_memoryModeRaw; }
    void setMemoryModeRaw(const QString& value);
    // Id of the active generation backend.
    const QString& selectedBackendID() const { return m_selectedBackendID; }
    void setSelectedBackendID(const QString& value);
    // The user picked the backend explicitly.
    bool userChoseBackend() const { return m_userChoseBackend; }
    void setUserChoseBackend(bool value);
    // Folder of model weights chosen by the user; empty for none.
    const QString& modelFolderPath() const { return m_modelFolderPath; }
    void setModelFolderPath(const QString& value);
    // The same, answering whether the new value reached the disk (callers that must not go
    // on with a choice that would be forgotten at the next start).
    bool storeModelFolderPath(const QString& value);
    // Catalogue id of the engine used for new generations.
    const QString& selectedGeneratorID() const { return m_selectedGeneratorID; }
    void setSelectedGeneratorID(const QString& value);
    // Power-saver flag handed to the backends.
    bool powerSaver() const { return m_powerSaver; }
    void setPowerSaver(bool value);
    // Cut the subject out of a newly dropped photo.
    bool autoRemoveBackground() const { return m_autoRemoveBackground; }
    void setAutoRemoveBackground(bool value);
    // Choose the engine automatically for each input.
    bool autoEngine() const { return m_autoEngine; }
    void setAutoEngine(bool value);
    // Export folder; none removes the key.
    const std::optional<QString>& customExportsPath() const { return m_customExportsPath; }
    void setCustomExportsPath(const std::optional<QString>& value);
    // Ask for a destination on every export.
    bool askWhereToSaveExports() const { return m_askWhereToSaveExports; }
    void setAskWhereToSaveExports(bool value);
    // Include the source photo with model exports.
    bool includeSourceWith3D() const { return m_includeSourceWith3D; }
    void setIncludeSourceWith3D(bool value);
    // Remind on export when the engine's licence restricts use.
    bool remindEngineLicenseOnExport() const { return m_remindEngineLicenseOnExport; }
    void setRemindEngineLicenseOnExport(bool value);
    // After a crash, offer at the next launch to report it.
    bool offerCrashReports() const { return m_offerCrashReports; }
    void setOfferCrashReports(bool value);
    // Exported images and videos carry the watermark.
    bool watermarkExports() const { return m_watermarkExports; }
    void setWatermarkExports(bool value);
    // Exported images and videos carry the source-photo badge.
    bool sourceBadgeExports() const { return m_sourceBadgeExports; }
    void setSourceBadgeExports(bool value);
    // Prefer the high-detail texture path where an engine offers one.
    bool preferHighDetailTexture() const { return m_preferHighDetailTexture; }
    void setPreferHighDetailTexture(bool value);
    // Print detail tier (raw PrintQuality); empty lets memory decide.
    const QString& printQualityRaw() const { return m_printQualityRaw; }
    void setPrintQualityRaw(const QString& value);
    // Chosen option values keyed by generator id, a full stop and option id.
    const OptionSelections& modelOptionSelections() const { return m_modelOptionSelections; }
    void setModelOptionSelections(const OptionSelections& value);
    // Sound played when a generation finishes; empty for none.
    const QString& completionSoundName() const { return m_completionSoundName; }
    void setCompletionSoundName(const QString& value);
    // Post a notification when a model is ready.
    bool notifyWhenReady() const { return m_notifyWhenReady; }
    void setNotifyWhenReady(bool value);
    // Seed behaviour of new projects (raw SeedDefault).
    const QString& seedDefaultRaw() const { return m_seedDefaultRaw; }
    void setSeedDefaultRaw(const QString& value);
    // What several dropped images do (raw MultiDropDefault).
    const QString& multiDropDefaultRaw() const { return m_multiDropDefaultRaw; }
    void setMultiDropDefaultRaw(const QString& value);
    // Show the live shape preview during a run.
    bool showLiveShapePreview() const { return m_showLiveShapePreview; }
    void setShowLiveShapePreview(bool value);
    // The run log starts expanded.
    bool showLogExpanded() const { return m_showLogExpanded; }
    void setShowLogExpanded(bool value);
    // Write more detail into the generation log.
    bool detailedLogging() const { return m_detailedLogging; }
    void setDetailedLogging(bool value);
    // Write each stage's duration into the generation log.
    bool stageTimingsInLog() const { return m_stageTimingsInLog; }
    void setStageTimingsInLog(bool value);
    // Seconds since 1970 after which crash reports count as new.
    double crashScanCutoff() const { return m_crashScanCutoff; }
    void setCrashScanCutoff(double value);
    // Stores the cutoff this object started with when the defaults hold no number for it.
    // The program calls it once it can record crashes: the launch-time fallback is not
    // written by loading, so without this a crash before this launch's first scan (in the
    // walkthrough, or while What's New waits) would fall before the next launch's own
    // fallback and never be offered. A stored cutoff is left as it is.
    void keepCrashScanCutoff();
    // Developer mode.
    bool debugMode() const { return m_debugMode; }
    void setDebugMode(bool value);
    // Developer option: run the simulated backend fast.
    bool mockFastForward() const { return m_mockFastForward; }
    void setMockFastForward(bool value);
    // Developer option: raw GenerationStage at which the simulated backend fails.
    const QString& mockFailStageRaw() const { return m_mockFailStageRaw; }
    void setMockFailStageRaw(const QString& value);
    // Catalogue ids of the models whose licence terms the user accepted.
    const StringSet& agreedModelLicenses() const { return m_agreedModelLicenses; }
    void setAgreedModelLicenses(const StringSet& value);
    // Licence families for which the user confirmed being outside the excluded places.
    const StringSet& territoriesConfirmedOutside() const { return m_territoriesConfirmedOutside; }
    void setTerritoriesConfirmedOutside(const StringSet& value);
    // How long in-between files stay (raw InBetweenRetention).
    const QString& inBetweenRetentionRaw() const { return m_inBetweenRetentionRaw; }
    void setInBetweenRetentionRaw(const QString& value);
    // Keep the computer awake while a generation runs.
    bool keepAwakeWhileGenerating() const { return m_keepAwakeWhileGenerating; }
    void setKeepAwakeWhileGenerating(bool value);
    // Hold the queue while the computer runs on battery.
    bool pauseQueueOnBattery() const { return m_pauseQueueOnBattery; }
    void setPauseQueueOnBattery(bool value);

    // Typed views of the raw preferences. A stored text that names no case reads as the
    // fallback case; assigning stores the case's raw value.
    AppAppearance appearance() const; // falls back to automatic
    void setAppearance(AppAppearance appearance);
    GenerationPreset defaultPreset() const; // falls back to balanced
    void setDefaultPreset(GenerationPreset preset);
    SeedDefault seedDefault() const; // falls back to newEachTime
    void setSeedDefault(SeedDefault seedDefault);
    MultiDropDefault multiDropDefault() const; // falls back to ask
    void setMultiDropDefault(MultiDropDefault multiDropDefault);
    InBetweenRetention inBetweenRetention() const; // falls back to keepForever
    void setInBetweenRetention(InBetweenRetention retention);

    // The chosen tier, or, when none is chosen, the tier this computer's memory suggests
    // (worked out again at every read). Changed through setPrintQualityRaw.
    PrintQuality printQuality() const;
    // The model folder as an absolute path; none when no folder is chosen.
    std::optional<QString> modelFolderURL() const;

    // The value to use now for one generator option: the user's stored choice when it is
    // one of `permittedValues` (the option's choices this computer's memory allows), else
    // `effectiveDefault`. A choice that no longer applies stays stored and is ignored.
    QString optionValue(const QString& generatorID, const QString& optionID, const QStringList& permittedValues,
                        const QString& effectiveDefault) const;
    // Records the user's choice without checking it against the option, writes the whole
    // map, and always notifies.
    void setOption(const QString& generatorID, const QString& optionID, const QString& value);

signals:
    // A preference could not be written to disk (logged already); the views show `error`
    // where a person made the change.
    void saveFailed(const sculptory::core::AppError& error);
    void onboardingCompleteChanged();
    void appearanceRawChanged();
    void lastSeenVersionChanged();
    void defaultPresetRawChanged();
    void memoryModeRawChanged();
    void selectedBackendIDChanged();
    void userChoseBackendChanged();
    void modelFolderPathChanged();
    void selectedGeneratorIDChanged();
    void powerSaverChanged();
    void autoRemoveBackgroundChanged();
    void autoEngineChanged();
    void customExportsPathChanged();
    void askWhereToSaveExportsChanged();
    void includeSourceWith3DChanged();
    void remindEngineLicenseOnExportChanged();
    void offerCrashReportsChanged();
    void watermarkExportsChanged();
    void sourceBadgeExportsChanged();
    void preferHighDetailTextureChanged();
    void printQualityRawChanged();
    void modelOptionSelectionsChanged();
    void completionSoundNameChanged();
    void notifyWhenReadyChanged();
    void seedDefaultRawChanged();
    void multiDropDefaultRawChanged();
    void showLiveShapePreviewChanged();
    void showLogExpandedChanged();
    void detailedLoggingChanged();
    void stageTimingsInLogChanged();
    void crashScanCutoffChanged();
    void debugModeChanged();
    void mockFastForwardChanged();
    void mockFailStageRawChanged();
    void agreedModelLicensesChanged();
    void territoriesConfirmedOutsideChanged();
    void inBetweenRetentionRawChanged();
    void keepAwakeWhileGeneratingChanged();
    void pauseQueueOnBatteryChanged();

private:
    template <typename T>
    bool assign(T& field, const T& value, QStringView propertyName, void (AppSettings::*changed)());
    void load(const QString& defaultGeneratorID);
    void mirrorExportDestination() const;

    UserDefaults& m_defaults;
    bool m_onboardingComplete = false;
    QString m_appearanceRaw;
    QString m_lastSeenVersion;
    QString m_defaultPresetRaw;
    QString m_memoryModeRaw;
    QString m_selectedBackendID;
    bool m_userChoseBackend = false;
    QString m_modelFolderPath;
    QString m_selectedGeneratorID;
    bool m_powerSaver = false;
    bool m_autoRemoveBackground = false;
    bool m_autoEngine = false;
    std::optional<QString> m_customExportsPath;
    bool m_askWhereToSaveExports = false;
    bool m_includeSourceWith3D = false;
    bool m_remindEngineLicenseOnExport = false;
    bool m_offerCrashReports = false;
    bool m_watermarkExports = false;
    bool m_sourceBadgeExports = false;
    bool m_preferHighDetailTexture = false;
    QString m_printQualityRaw;
    OptionSelections m_modelOptionSelections;
    QString m_completionSoundName;
    bool m_notifyWhenReady = false;
    QString m_seedDefaultRaw;
    QString m_multiDropDefaultRaw;
    bool m_showLiveShapePreview = false;
    bool m_showLogExpanded = false;
    bool m_detailedLogging = false;
    bool m_stageTimingsInLog = false;
    double m_crashScanCutoff = 0.0;
    bool m_debugMode = false;
    bool m_mockFastForward = false;
    QString m_mockFailStageRaw;
    StringSet m_agreedModelLicenses;
    StringSet m_territoriesConfirmedOutside;
    QString m_inBetweenRetentionRaw;
    bool m_keepAwakeWhileGenerating = false;
    bool m_pauseQueueOnBattery = false;
};

} // namespace sculptory::core
