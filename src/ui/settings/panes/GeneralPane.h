#pragma once

// The General pane: appearance, what happens when a model is ready (a notification, a
// sound), two export choices and the defaults of new projects.

#include "ui/settings/panes/PaneServices.h"

#include <QStringList>
#include <QWidget>

#include <optional>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

class PopupPicker;
class SearchQuery;
class SegmentedPicker;
class SwitchButton;

class GeneralPane : public QWidget {
    Q_OBJECT
public:
    // The completion sounds offered, in order.
    static const QStringList& sounds();
    // The sound chosen last, kept while the sound is off.
    static constexpr const char* kLastSoundKey = "completionSoundLast";

    GeneralPane(app::AppModel& model, SearchQuery* search, QWidget* parent = nullptr);

    const std::optional<NotificationPermission>& notificationStatus() const { return m_status; }
    bool isHintShown() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString lastSound() const;
    void refresh();

    app::AppModel& m_model;
    std::optional<NotificationPermission> m_status;
    SegmentedPicker* m_appearance;
    SwitchButton* m_notify;
    QWidget* m_hint;
    PopupPicker* m_sound;
    SwitchButton* m_soundOn;
    SwitchButton* m_watermark;
    SwitchButton* m_source;
};

} // namespace sculptory::ui::settings
