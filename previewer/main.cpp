// sculptory-preview FILE
//
// Shows one model file in a window of its own, for the file manager's "Open With" menu: the
// bundled preview page draws it with three.js. The page reaches no network and reads no
// file but its own scripts; the model arrives as data.

#include "PreviewView.h"
#include "PreviewWindow.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    sculptory::preview::PreviewView::allowSoftwareWebGl();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sculptory"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sculptory Preview"));
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: sculptory-preview FILE\n", stderr);
        return 2;
    }
    sculptory::preview::PreviewWindow window(sculptory::preview::PreviewView::installedPageFolder());
    window.resize(960, 720);
    window.show();
    window.open(arguments.at(1));
    return QApplication::exec();
}
