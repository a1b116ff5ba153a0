#pragma once

// The About window: icon, name and version (click for diagnostics, hold to switch the
// developer options), the update check, the maker's help, support, feedback and ideas pages
// in the in-app browser, and the version history and licences.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QUrl;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::windows {

// "Version 0.9.326-beta.4 (512)"; a missing part reads "?".
QString versionText(const std::optional<QString>& shortVersion, const std::optional<QString>& build);
// The same without the pre-release suffix: "Version 0.9.326 (512)".
QString displayVersion(const std::optional<QString>& shortVersion, const std::optional<QString>& build);
// "Beta 4" for "0.9.326-beta.4"; none without "-beta.".
std::optional<QString> betaLabel(const std::optional<QString>& shortVersion);

class AboutWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kHoldToToggle{1200};
    static constexpr std::chrono::milliseconds kToastDuration{3000};

    explicit AboutWindow(app::AppModel& model, QWidget* parent = nullptr);

    // The version and build of this program; none where the build carries none.
    static std::optional<QString> runningVersion();
    static std::optional<QString> runningBuild();

    QString toast() const;
    // Opens the sheets and popover the window's links open (tests drive them through these too).
    // A page opens in the desktop's browser instead (and no sheet comes back) where no web view
    // can start.
    QWidget* openDiagnostics();
    QWidget* openPage(const QString& title, const QUrl& url);
    QWidget* openHistory();
    QWidget* openLicences();
    // Flips the developer options and shows its message for three seconds.
    void toggleDeveloperOptions();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showToast(const QString& text);

    app::AppModel& m_model;
    QWidget* m_versionLine = nullptr;
    QLabel* m_toast = nullptr;
    QTimer m_hold;
    QPoint m_pressAt;
    bool m_held = false;
    QPointer<QWidget> m_sheet;
};

} // namespace sculptory::ui::windows
