#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

// At start-up, once per new version: the What's New sheet with the release notes the user has
// not seen. Continue records the running version as seen and hands on to what waits for the
// sheet (the crash-report scan); a sheet closed any other way records nothing, so it shows
// again at the next start. A new version without notes is recorded as seen at once.
class WhatsNewOffer : public QObject {
    Q_OBJECT

public:
    WhatsNewOffer(app::AppModel& model, QString currentVersion, QWidget* window);

    // Shows the sheet when the version last seen is not the running one and there are notes
    // to show. Returns whether the sheet is showing, in which case `afterContinue` runs once
    // Continue is pressed (a sheet already showing keeps its own).
    bool present(std::function<void()> afterContinue);
    QDialog* sheet() const { return m_sheet; }

private:
    app::AppModel& m_model;
    QString m_currentVersion;
    QWidget* m_window;
    QPointer<QDialog> m_sheet;
};

} // namespace sculptory::ui
