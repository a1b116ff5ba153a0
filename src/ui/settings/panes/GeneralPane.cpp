/*
 * Builds the general preferences page and ties it to the settings in a loop: a control writes its
 * setting, the setting's change signal runs `refresh`, and `refresh` sets the pane's own controls
 * quietly so that nothing is written back. The completion sound lives in two places. The settings
 * hold the active sound, empty meaning off, while the user defaults remember the last one so that
 * the switch can bring it back. Notification permission is read when the pane is shown, not on
 * each refresh.
 */
#include "ui/settings/panes/GeneralPane.h"

#include "app/AppModel.h"
#include "app/system/ThemeSoundPlayer.h"
#include "core/AppAppearance.h"
#include "core/AppSettings.h"
#include "core/UserDefaults.h"
#include "ui/settings/panes/FormKit.h"
#include "ui/settings/panes/NewProjectDefaults.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace sculptory::ui::settings {

// These are the stored names, in picker order. A name added here reaches both the picker and the
// search texts of the sound row, each through its title.
const QStringList& GeneralPane::sounds()
{
    static const QStringList names{QStringLiteral("Glass"), QStringLiteral("Hero"), QStringLiteral("Submarine"),
                                   QStringLiteral("Funk"),  QStringLiteral("Ping"), QStringLiteral("Purr")};
    return names;
}

GeneralPane::GeneralPane(app::AppModel& model, SearchQuery* search, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("pane-general"));
    // The handlers below capture this reference, so the model's settings must outlive the pane.
    core::AppSettings& settings = model.settings();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new PaneScroll(QStringLiteral("generalScroll"), this);
    outer->addWidget(scroll);
    QWidget* page = scroll->page();

    // Appearance.
    QVBoxLayout* look = scroll->addSection({});
    // The segment names are search texts too, so a search for "Dark" finds this row although its
    // label says only "Appearance".
    auto* appearanceRow = new FormRow({QStringLiteral("Appearance"), QStringLiteral("System"), QStringLiteral("Light"),
                                       QStringLiteral("Dark")},
                                      search, page);
    appearanceRow->setObjectName(QStringLiteral("row-appearance"));
    appearanceRow->setLabel(rowLabel(QStringLiteral("Appearance"), {}, search, appearanceRow));
    // The tags are the raw values that are stored, and `refresh` selects by `core::toRaw`. A tag
    // that differs from the raw form would leave its segment unselected.
    m_appearance = new SegmentedPicker({{QStringLiteral("System"), QStringLiteral("auto")},
                                        {QStringLiteral("Light"), QStringLiteral("light")},
                                        {QStringLiteral("Dark"), QStringLiteral("dark")}},
                                       appearanceRow);
    m_appearance->setObjectName(QStringLiteral("appearancePicker"));
    appearanceRow->addControl(m_appearance);
    addRow(look, appearanceRow);
    connect(m_appearance, &SegmentedPicker::chosen, this, [&settings](const QString& tag) { settings.setAppearanceRaw(tag); });

    // When a model is ready.
    QVBoxLayout* ready = scroll->addSection(QStringLiteral("When a model is ready"), search);
    auto* notifyRow = new FormRow({QStringLiteral("Show a notification")}, search, page);
    notifyRow->setObjectName(QStringLiteral("row-notify"));
    notifyRow->setLabel(rowLabel(QStringLiteral("Show a notification"), {}, search, notifyRow));
    m_notify = new SwitchButton(notifyRow);
    m_notify->setObjectName(QStringLiteral("notifySwitch"));
    notifyRow->addControl(m_notify);
    addRow(ready, notifyRow);
    connect(m_notify, &SwitchButton::toggledByUser, this, [&settings](bool on) {
        // The desktop asks nobody for permission: there is no request to make here.
        settings.setNotifyWhenReady(on);
    });

    m_hint = new QWidget(page);
    m_hint->setObjectName(QStringLiteral("notificationsOffHint"));
    auto* hintLine = new QHBoxLayout(m_hint);
    hintLine->setContentsMargins(10, 4, 10, 6);
    hintLine->addWidget(note(QStringLiteral("No notification service answers on this desktop, so Sculptory cannot show "
                                            "notifications."),
                             m_hint, 11, ThemeColor::warning),
                        1);
    // The button exists only if the service is there while the pane is built. Its handler tests
    // the service again because it looks it up at the time of the click.
    if (paneServices().openNotificationSettings) {
        auto* open = new QPushButton(QStringLiteral("Open Notification Settings"), m_hint);
        open->setObjectName(QStringLiteral("openNotificationSettings"));
        connect(open, &QPushButton::clicked, this, [] {
            if (paneServices().openNotificationSettings)
                paneServices().openNotificationSettings();
        });
        hintLine->addWidget(open);
    }
    // Added directly rather than with `addRow`, so no hairline cuts the hint off from the
    // notification row it explains.
    ready->addWidget(m_hint);

    QStringList soundTexts{QStringLiteral("Play a sound")};
    for (const QString& name : sounds())
        soundTexts << app::ThemeSoundPlayer::title(name);
    auto* soundRow = new FormRow(soundTexts, search, page);
    soundRow->setObjectName(QStringLiteral("row-sound"));
    soundRow->setLabel(rowLabel(QStringLiteral("Play a sound"), {}, search, soundRow));
    m_sound = new PopupPicker(soundRow);
    m_sound->setObjectName(QStringLiteral("soundPicker"));
    // The preferences keep the sound's stored name; the picker shows what it plays.
    for (const QString& name : sounds())
        m_sound->addEntry(app::ThemeSoundPlayer::title(name), name);
    m_soundOn = new SwitchButton(soundRow);
    m_soundOn->setObjectName(QStringLiteral("soundSwitch"));
    soundRow->addControl(m_sound);
    soundRow->line()->addSpacing(2);
    soundRow->addControl(m_soundOn);
    addRow(ready, soundRow);
    // Off is stored as an empty name, and on restores the remembered one. After picking Purr,
    // switching off stores an empty name and switching on again stores Purr.
    connect(m_soundOn, &SwitchButton::toggledByUser, this,
            [this, &settings](bool on) { settings.setCompletionSoundName(on ? lastSound() : QString()); });
    // A pick is remembered for the switch, made the active sound and, when the service is present,
    // played as a preview.
    connect(m_sound, &PopupPicker::chosen, this, [this, &settings](const QString& name) {
        m_model.defaults().setValue(QString::fromLatin1(kLastSoundKey), name);
        settings.setCompletionSoundName(name);
        if (paneServices().playSound)
            paneServices().playSound(name);
    });

    // Exports.
    QVBoxLayout* exports = scroll->addSection(QStringLiteral("Exports"), search);
    const QString watermarkTitle = QStringLiteral("Add Sculptory watermark to images and videos");
    auto* watermarkRow = new FormRow({watermarkTitle}, search, page);
    watermarkRow->setObjectName(QStringLiteral("row-watermark"));
    watermarkRow->setLabel(rowLabel(watermarkTitle, {}, search, watermarkRow));
    m_watermark = new SwitchButton(watermarkRow);
    m_watermark->setObjectName(QStringLiteral("watermarkSwitch"));
    watermarkRow->addControl(m_watermark);
    addRow(exports, watermarkRow);
    connect(m_watermark, &SwitchButton::toggledByUser, &settings, &core::AppSettings::setWatermarkExports);

    const QString sourceTitle = QStringLiteral("Include source photo with 3D exports");
    auto* sourceRow = new FormRow({sourceTitle}, search, page);
    sourceRow->setObjectName(QStringLiteral("row-includeSource"));
    sourceRow->setLabel(rowLabel(sourceTitle, {}, search, sourceRow));
    m_source = new SwitchButton(sourceRow);
    m_source->setObjectName(QStringLiteral("includeSourceSwitch"));
    sourceRow->addControl(m_source);
    addRow(exports, sourceRow);
    connect(m_source, &SwitchButton::toggledByUser, &settings, &core::AppSettings::setIncludeSourceWith3D);

    // New projects.
    QVBoxLayout* projects = scroll->addSection(QStringLiteral("New projects"), search);
    // The pane keeps no pointer to this object, and `refresh` does not touch what it adds.
    new NewProjectDefaults(model, search, projects, page);
    scroll->finish();

    // A setting shown by `refresh` needs its signal in this list, or a change made elsewhere would
    // not appear while the pane is open. The braced list also requires the signals to share one
    // signature.
    for (auto changed : {&core::AppSettings::appearanceRawChanged, &core::AppSettings::notifyWhenReadyChanged,
                         &core::AppSettings::completionSoundNameChanged, &core::AppSettings::watermarkExportsChanged,
                         &core::AppSettings::includeSourceWith3DChanged})
        connect(&settings, changed, this, &GeneralPane::refresh);
    // The controls were built without values, so this first call fills them in.
    refresh();
}

// Before any sound has been remembered, the switch turns on Glass.
QString GeneralPane::lastSound() const
{
    return m_model.defaults().stringValue(QString::fromLatin1(kLastSoundKey)).value_or(QStringLiteral("Glass"));
}

// isHidden tells whether the hint itself was hidden, so the answer holds even while the pane is
// off screen, when isVisible would be false.
bool GeneralPane::isHintShown() const
{
    return !m_hint->isHidden();
}

// Permission can change outside the application, so it is asked for at each showing; without the
// service the last known status stays. A sound set elsewhere is also remembered here, so that
// switching off and on returns to it.
void GeneralPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (paneServices().notificationPermission)
        m_status = paneServices().notificationPermission();
    const QString current = m_model.settings().completionSoundName();
    if (!current.isEmpty())
        m_model.defaults().setValue(QString::fromLatin1(kLastSoundKey), current);
    refresh();
}

void GeneralPane::refresh()
{
    const core::AppSettings& settings = m_model.settings();
    m_appearance->select(core::toRaw(settings.appearance()));
    m_notify->setOn(settings.notifyWhenReady());
    // The hint needs both conditions: denied permission does not matter to someone who has
    // notifications off.
    m_hint->setVisible(settings.notifyWhenReady() && m_status == NotificationPermission::denied);
    const QString sound = settings.completionSoundName();
    m_soundOn->setOn(!sound.isEmpty());
    // With the sound off, the picker still shows the remembered name but is disabled. If Hero was
    // the last choice, it reads Hero, greyed, until the switch goes on.
    m_sound->select(sound.isEmpty() ? lastSound() : sound);
    m_sound->setEnabled(!sound.isEmpty());
    m_watermark->setOn(settings.watermarkExports());
    m_source->setOn(settings.includeSourceWith3D());
}

} // namespace sculptory::ui::settings

#include "moc_GeneralPane.cpp"
