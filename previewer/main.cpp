// sculptory-preview FILE
//
// Shows one model file in a window of its own, for the file manager's "Open With" menu: the
// bundled preview page draws it with three.js. The page reaches no network and reads no
// file but its own scripts; the model arrives as data.

#include "PreviewView.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QStackedLayout>
#include <QUrl>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    sculptory::preview::PreviewView::allowSoftwareWebGl();
    sculptory::preview::PreviewView::allowRunningAsRoot();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sculptory"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sculptory Preview"));
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: sculptory-preview FILE\n", stderr);
        return 2;
    }
    const QUrl url(arguments.at(1));
    const QString path = url.isLocalFile() ? url.toLocalFile() : arguments.at(1);

    QWidget window;
    window.setWindowTitle(QFileInfo(path).fileName());
    window.resize(960, 720);
    auto* layout = new QStackedLayout(&window);
    auto* view = new sculptory::preview::PreviewView(sculptory::preview::PreviewView::installedPageFolder(), &window);
    auto* message = new QLabel(&window);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setMargin(24);
    layout->addWidget(view);
    layout->addWidget(message);
    QObject::connect(view, &sculptory::preview::PreviewView::prepared, &window, [=](const QString& error) {
        if (error.isEmpty())
            return;
        message->setText(error);
        layout->setCurrentWidget(message);
    });
    window.show();
    view->prepare(path);
    return QApplication::exec();
}
