/*
 * Builds a small window-modal dialog with a title, a message and a busy bar, to be shown while the
 * program finishes its work before quitting.
 */
#include "ui/shell/QuitProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace sculptory::ui {

QuitProgress::QuitProgress(const std::optional<QString>& stoppingJob, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("quitProgress"));
    setWindowTitle(QStringLiteral("Quitting Sculptory"));
    setWindowModality(Qt::WindowModal);
    // Removes the title bar's close button, in keeping with reject(), which ignores Escape.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* title = new QLabel(QStringLiteral("Quitting Sculptory…"), this);
    title->setObjectName(QStringLiteral("quitProgressTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* text = new QLabel(message(stoppingJob), this);
    text->setObjectName(QStringLiteral("quitProgressMessage"));
    text->setWordWrap(true);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0); // no fraction to show: how long the engine takes to exit is unknown
    bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(bar);
    // With the width fixed, a long job name wraps onto more lines instead of widening the dialog.
    setFixedWidth(380);
}

// Names the run when there is one: "Teapot" gives "Stopping “Teapot” and saving its files." An
// empty optional gives the general text; an empty name still counts as a run.
QString QuitProgress::message(const std::optional<QString>& stoppingJob)
{
    if (stoppingJob)
        return QStringLiteral("Stopping \u201C%1\u201D and saving its files. Sculptory quits as soon as that is done.")
            .arg(*stoppingJob);
    return QStringLiteral("Saving the last files. Sculptory quits as soon as that is done.");
}

} // namespace sculptory::ui

#include "moc_QuitProgress.cpp"
