#pragma once

// An export sheet over a real application model in a private home: a finished job whose
// textured model and photo are written in front of each test, the result screen's shared
// state, and an export manager whose panels answer from a script.

#include "ui/shell/ShellFixture.h"

#include "core/ExportDestination.h"
#include "export/ExportChooser.h"
#include "export/ExportManager.h"
#include "support/ViewTestSupport.h"
#include "ui/exportsheet/DestinationExportView.h"
#include "ui/exportsheet/ExportPane.h"
#include "ui/exportsheet/ExportSheet.h"
#include "ui/exportsheet/ModelExportSection.h"
#include "ui/inspector/ResultState.h"
#include "ui/theme/ThemedButton.h"
#include "viewer/ViewerFixtures.h"

#include <QDir>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace sculptory::testing {

// Answers the save panel from a script: a folder to save into, or cancel.
class ScriptedChooser : public exporting::ExportChooser {
public:
    std::optional<QString> folder;
    int asked = 0;
    std::optional<QString> chooseSaveFile(const SaveRequest& request) override
    {
        ++asked;
        return folder ? std::optional<QString>(QDir(*folder).filePath(request.suggestedName)) : std::nullopt;
    }
    std::optional<QString> chooseFolder(const FolderRequest&) override { return folder; }
};

class ExportSheetFixture : public ShellFixture {
protected:
    ExportSheetFixture()
    {
        configureWorkspace();
        makeModel();
        exports = temp.makeDir(QStringLiteral("exports"));
        core::ExportDestination::shared().setAskWhereToSave(false);
        core::ExportDestination::shared().setCustomDirectory(exports);
        chooser = std::make_shared<ScriptedChooser>();
        auto* manager = new exporting::ExportManager(model.get());
        manager->setChooser(chooser);
        job = finishedJob();
        state = std::make_unique<ui::ResultState>(job);
        QDir(QDir::tempPath()).entryList({QStringLiteral("printpreview-*")});
    }

    ~ExportSheetFixture() override
    {
        sheet.reset();
        state.reset();
        core::ExportDestination::shared().setAskWhereToSave(false);
        core::ExportDestination::shared().setCustomDirectory(std::nullopt);
    }

    // A finished generation of a textured ball with its photo.
    core::GenerationJob finishedJob()
    {
        core::GenerationJob finished;
        finished.id = QStringLiteral("job-20260314-092600-ab12");
        finished.name = QStringLiteral("Garden gnome");
        finished.status = core::JobStatus::completed;
        finished.createdAt = QDateTime(QDate(2026, 3, 14), QTime(9, 26));
        finished.generatorID = QStringLiteral("trellis2-mlx");
        finished.preset = core::GenerationPreset::balanced;
        const QString folder = QStringLiteral("workspace/Jobs/") + finished.id;
        finished.jobFolderPath = temp.makeDir(folder);
        finished.glbPath = writeTexturedModel(temp, folder + QStringLiteral("/output.glb"));
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(QColor(196, 120, 80));
        finished.inputImagePath = temp.filePath(folder + QStringLiteral("/input.png"));
        photo.save(*finished.inputImagePath);
        finished.meshStats = core::MeshStats{1056, 64, 41000};
        model->history().add(finished);
        return finished;
    }

    ui::ExportSheet& open(ui::ExportSheet::Kind kind = ui::ExportSheet::Kind::model)
    {
        sheet = std::make_unique<ui::ExportSheet>(*model, job, state.get(), kind);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return *sheet;
    }

    ui::DestinationExportView& page() { return *qobject_cast<ui::DestinationExportView*>(sheet->page()); }

    void pick(ui::ExportDestination destination)
    {
        QWidget* card = sheet->findChild<QWidget*>(QStringLiteral("destination-") + ui::toRaw(destination));
        ASSERT_TRUE(card);
        QTest::mouseClick(card, Qt::LeftButton);
        settle();
    }

    // Lets replaced option columns go (they are deleted on the next turn of the loop).
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The widget of that name now on screen.
    template <typename T>
    T* shown(const QString& name)
    {
        settle();
        for (T* widget : sheet->findChildren<T*>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

    // Chooses an item of one of the option menus by its text, as a click in the menu would.
    void chooseInMenu(const QString& menuName, const QString& item)
    {
        auto* button = shown<QToolButton>(menuName);
        ASSERT_TRUE(button) << menuName.toStdString();
        QAction* chosen = nullptr;
        for (QAction* action : button->menu()->actions())
            if (action->text() == item)
                chosen = action;
        ASSERT_TRUE(chosen) << item.toStdString();
        ASSERT_TRUE(chosen->isEnabled()) << item.toStdString();
        chosen->trigger();
        settle();
    }

    // Presses the footer's main button and waits for the run to end; the written file.
    std::optional<QString> pressExport()
    {
        auto* button = visibleButton(QStringLiteral("exportAction"));
        EXPECT_TRUE(button && button->isEnabled());
        if (!button || !button->isEnabled())
            return std::nullopt;
        std::optional<std::optional<QString>> finished;
        QObject* source = sheet->page()->findChild<QObject*>(QStringLiteral("modelExportSection"));
        if (!source)
            source = sheet->page();
        auto connection = source == sheet->page()
            ? QObject::connect(&page(), &ui::DestinationExportView::exportFinished,
                               [&](const std::optional<QString>& path) { finished = path; })
            : QObject::connect(qobject_cast<ui::ModelExportSection*>(source), &ui::ModelExportSection::exportFinished,
                               [&](const std::optional<QString>& path) { finished = path; });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return finished.has_value(); }, 120000)) << "the export never ended";
        QObject::disconnect(connection);
        return finished ? *finished : std::nullopt;
    }

    ui::ThemedButton* visibleButton(const QString& name)
    {
        return shown<ui::ThemedButton>(name);
    }

    QStringList exported() const
    {
        return QDir(exports).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QString exports;
    std::shared_ptr<ScriptedChooser> chooser;
    core::GenerationJob job;
    std::unique_ptr<ui::ResultState> state;
    std::unique_ptr<ui::ExportSheet> sheet;
};

} // namespace sculptory::testing
