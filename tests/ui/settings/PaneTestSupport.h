#pragma once

// The preference panes over a real application model: what a control stored is read back
// from the preferences file itself, and the desktop's dialogs answer from the test.

#include "SettingsTestSupport.h"

#include "ui/settings/panes/FormKit.h"
#include "ui/settings/panes/PaneServices.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace sculptory::testing {

class PaneTest : public SettingsTest {
protected:
    PaneTest()
    {
        saved = ui::settings::paneServices();
        auto& services = ui::settings::paneServices();
        services.chooseFolder = [this](QWidget*, const QString& message, const QString&, const QString&) {
            panelMessages << message;
            return folderAnswer;
        };
        services.chooseSaveFile = [this](QWidget*, const QString&, const QString&) { return saveAnswer; };
        services.reveal = [this](const QString& path) { revealed << path; };
        services.openFolder = [this](const QString& path) { opened << path; };
        services.playSound = [this](const QString& name) { played << name; };
        services.notificationPermission = [this] { return permission; };
        services.quit = [this] {
            ++quits;
            return quitGoesAhead;
        };
        services.relaunch = [this] {
            ++relaunches;
            return true;
        };
    }
    ~PaneTest() override { ui::settings::paneServices() = saved; }

    // The preferences as the file on disk holds them now.
    QJsonObject storedDefaults() const
    {
        QFile file(temp.filePath(QStringLiteral("defaults.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Picks the entry tagged `tag` as a person would from the pop-up.
    static void choose(ui::settings::PopupPicker* picker, const QString& tag)
    {
        ASSERT_TRUE(picker);
        const int index = picker->findData(tag);
        ASSERT_GE(index, 0) << tag.toStdString();
        picker->setCurrentIndex(index);
        emit picker->activated(index);
        QApplication::processEvents();
    }

    // Shows `pane` in a window of the settings' detail size.
    QWidget* host(QWidget* pane)
    {
        pane->resize(640, 600);
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane));
        hosted.reset(pane);
        return pane;
    }

    ui::settings::SearchQuery search;
    std::optional<QString> folderAnswer;
    std::optional<QString> saveAnswer;
    QStringList panelMessages, revealed, opened, played;
    ui::settings::NotificationPermission permission = ui::settings::NotificationPermission::authorized;
    int quits = 0;
    bool quitGoesAhead = true; // false: the user keeps generating when asked
    int relaunches = 0;
    std::unique_ptr<QWidget> hosted;

private:
    ui::settings::PaneServices saved;
};

} // namespace sculptory::testing
