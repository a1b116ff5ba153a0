/*
 * Creates a file dialog that deletes itself on closing, connects its selection to the generator
 * and opens it without blocking. The two entry points differ in their filters and in the generator
 * method that receives the files. The returned pointer is good only until the dialog closes.
 */
#include "ui/editor/OpenPanels.h"

#include "app/AppModel.h"
#include "app/entry/OpenedUrls.h"
#include "generation/GeneratorViewModel.h"

#include <QFileDialog>
#include <QPointer>

namespace sculptory::ui::editor {

namespace {

QFileDialog* makePanel(QWidget* parent, const QString& title, const QStringList& filters)
{
    auto* dialog = new QFileDialog(parent, title);
    dialog->setObjectName(QStringLiteral("editorOpenPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Several existing files can be picked at once; filesSelected delivers them as one list.
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(filters);
    return dialog;
}

} // namespace

QFileDialog* chooseImageViaPanel(app::AppModel& model, QWidget* parent)
{
    const QStringList photos = app::OpenedUrls::photoExtensions();
    const QStringList videos = app::OpenedUrls::videoExtensions();
    // The dialog starts on the first filter, so photos and videos are both visible until the user
    // narrows the choice.
    auto* dialog = makePanel(parent, QString(),
                             {app::OpenedUrls::nameFilter(QStringLiteral("Photos and videos"), photos + videos),
                              app::OpenedUrls::nameFilter(QStringLiteral("Photos"), photos),
                              app::OpenedUrls::nameFilter(QStringLiteral("Videos"), videos)});
    // The panel outlives this call, and the generator might be destroyed while it is open; the
    // QPointer then turns null and the selection is dropped.
    QPointer<generation::GeneratorViewModel> generator(&model.generator());
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [generator](const QStringList& files) {
        if (generator)
            generator->ingest(files);
    });
    dialog->open();
    return dialog;
}

QFileDialog* chooseViewsViaPanel(app::AppModel& model, QWidget* parent)
{
    auto* dialog = makePanel(parent, QStringLiteral("Add Views of the Same Object"),
                             {app::OpenedUrls::nameFilter(QStringLiteral("Photos"), app::OpenedUrls::photoExtensions())});
    QPointer<generation::GeneratorViewModel> generator(&model.generator());
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [generator](const QStringList& files) {
        if (generator)
            generator->addViewImages(files);
    });
    dialog->open();
    return dialog;
}

} // namespace sculptory::ui::editor
