#pragma once

// A real application model over a private home with a loopback release server (see
// tests/app/AppModelTestSupport.h), a catalogue whose rows the tests install are tiny archives
// on that server, and the Settings window's panes registered.

#include "app/AppModelTestSupport.h"

#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"
#include "storage/ModelSources.h"
#include "storage/StorageTestSupport.h"
#include "support/MnemonicText.h"
#include "support/ViewTestSupport.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/showcase/ShowcaseImageCache.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace sculptory::ui {
void installSettingsViews();
}

namespace sculptory::testing {

class SettingsTest : public AppModelTest {
protected:
    SettingsTest()
    {
        ui::installSettingsViews();
        defaults.setValue(storage::ModelSources::kReleaseBaseKey, server.url("/weights/").toString());
        QDir().mkpath(serverRoot + "/weights");
    }

    ~SettingsTest() override
    {
        // Windows the test left open go before the model they show; dialogs go with their parent.
        QList<QPointer<QWidget>> windows;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->parentWidget())
                windows << top;
        }
        for (const QPointer<QWidget>& window : windows)
            delete window.data();
        // The application's showcase pictures go under this test's home: the last of them are
        // written before the home goes.
        (void)QTest::qWaitFor([] { return ui::showcase::ShowcaseImageCache::shared().isIdle(); }, 120000);
        useAppearance(false);
    }

    // Rows whose archive is made large enough to be stopped halfway on a slow server.
    QStringList bulkyIDs;

    // The hub-cache folder name of a tiny row.
    static QString folderOf(const QString& id) { return QStringLiteral("models--test--") + id; }

    // The row with `id`, made tiny: one small archive on the server, installed in the hub cache,
    // and fit for any computer's memory.
    storage::ModelManifest tinyRow(const QString& id)
    {
        // Random letters barely compress, so a slow server makes the download take a while.
        std::string data(bulkyIDs.contains(id) ? 48 * 1024 : 4096, 'x');
        for (char& c : data)
            c = char('a' + QRandomGenerator::global()->bounded(26));
        storage::ModelManifest row = *storage::ModelManifest::row(id);
        const QString path = serverRoot + "/weights/" + id + ".tar.gz";
        const QString folder = folderOf(id);
        EXPECT_TRUE(makeArchive(path, nlohmann::json::array({{{"name", (folder + "/snapshots/abc/config.json").toStdString()},
                                                             {"data", data}}})));
        const QByteArray bytes = readFile(path);
        row.kind = storage::ModelInstallKind::archive(id + ".tar.gz", QString::fromLatin1(sha256Hex(path)), bytes.size());
        row.installFolderName = folder;
        row.installMarker = "config.json";
        row.minUnifiedMemoryGB = 0;
        row.runtimeMemoryGB = 1;
        row.fullFeatureMemoryGB.reset();
        row.reducedRuntimeMemoryGB.reset();
        return row;
    }

    // The real catalogue with the rows named made tiny.
    void useCatalog(const QStringList& tinyIDs)
    {
        QList<storage::ModelManifest> rows = storage::ModelManifest::catalog();
        for (storage::ModelManifest& row : rows) {
            if (tinyIDs.contains(row.id))
                row = tinyRow(row.id);
        }
        catalog = std::make_shared<QList<storage::ModelManifest>>(rows);
    }

    // Puts a tiny row's files in place, as a finished install leaves them.
    void preinstall(const QString& id)
    {
        const QString folder = workspace + "/HFCache/hub/" + folderOf(id) + "/snapshots/abc";
        QDir().mkpath(folder);
        QFile file(folder + "/config.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    bool filesPresent(const QString& id) const
    {
        return QFileInfo::exists(workspace + "/HFCache/hub/" + folderOf(id));
    }

    app::AppModel& start()
    {
        app::AppModel& app = makeModel();
        waitForLibrary();
        app.modelDownloads().refresh();
        QSignalSpy reloaded(&app.modelDownloads(), &storage::ModelDownloadManager::reloadFinished);
        reloaded.wait(10000);
        return app;
    }

    template <typename T>
    static T* find(QWidget* root, const QString& name)
    {
        return root->findChild<T*>(name);
    }

    // The dialog of the given object name showing now, if any.
    static QMessageBox* messageBox(const QString& name)
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible() && box->objectName() == name)
                return box;
        }
        return nullptr;
    }
    static void press(QMessageBox* box, const QString& text)
    {
        ASSERT_TRUE(box);
        for (QAbstractButton* button : box->buttons()) {
            if (mnemonicShown(button->text()) == text) {
                button->click();
                QApplication::processEvents();
                return;
            }
        }
        FAIL() << "no button " << text.toStdString();
    }
    static void settle(int ms = 50)
    {
        QTest::qWait(ms);
    }
};

} // namespace sculptory::testing
