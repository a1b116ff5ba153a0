#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

namespace sculptory::app {

// A list of opened files and links sorted for their handlers, each group in arrival order.
// Extensions are compared in lower case; local files that fit no group are set apart.
struct OpenedUrls {
    QList<QUrl> projects;      // ".sculptory" archives
    QList<QUrl> models;        // 3D model files
    QList<QUrl> photosAndVideos;
    QList<QUrl> links;         // everything that is not a local file, for the deep-link parser
    QList<QUrl> unsupported;   // local files of no kind the application opens

    static OpenedUrls sort(const QList<QUrl>& urls);

    static const QStringList& projectExtensions(); // "sculptory"
    static const QStringList& modelExtensions();
    static const QStringList& photoExtensions();
    static const QStringList& videoExtensions();

    // Name filters for file dialogs, in both letter cases ("*.glb *.GLB ...").
    static QString nameFilter(const QString& title, const QStringList& extensions);
};

// Command-line arguments as URLs: a "scheme:" argument (other than a bare path) stays a URL
// when it is a local file or a link of the application as written (`parseDeepLink`), anything
// else is a file path resolved against `workingDirectory`.
QList<QUrl> urlsFromArguments(const QStringList& arguments, const QString& workingDirectory);

} // namespace sculptory::app
