/*
 * Sorts opened files and links into groups by URL type and file extension, and turns command-line
 * arguments into URLs. `urlsFromArguments` yields a list of the kind `sort` takes, and `sort`
 * compares each local file's extension with the shared lists. The lists built here are
 * function-local statics, created on first use and handed out by reference. Nothing here checks
 * that a file exists, so a missing path is sorted like a present one.
 */
#include "app/entry/OpenedUrls.h"

#include "app/entry/DeepLink.h"
#include "export/ModelImporter.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace sculptory::app {

const QStringList& OpenedUrls::projectExtensions()
{
    static const QStringList extensions{QStringLiteral("sculptory")};
    return extensions;
}

const QStringList& OpenedUrls::modelExtensions()
{
    return exporting::ModelImporter::supportedExtensions();
}

const QStringList& OpenedUrls::photoExtensions()
{
    static const QStringList extensions{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("tiff"),
                                        QStringLiteral("tif"),  QStringLiteral("webp"), QStringLiteral("bmp")};
    return extensions;
}

const QStringList& OpenedUrls::videoExtensions()
{
    static const QStringList extensions{QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
    return extensions;
}

OpenedUrls OpenedUrls::sort(const QList<QUrl>& urls)
{
    OpenedUrls sorted;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            sorted.links.append(url);
            continue;
        }
        // `suffix()` is the part after the last dot, so "Cat.v2.GLB" is compared as "glb". A file
        // without an extension gives an empty string.
        const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (projectExtensions().contains(extension))
            sorted.projects.append(url);
        else if (modelExtensions().contains(extension))
            sorted.models.append(url);
        else if (photoExtensions().contains(extension) || videoExtensions().contains(extension))
            sorted.photosAndVideos.append(url);
        else
            sorted.unsupported.append(url);
    }
    return sorted;
}

QString OpenedUrls::nameFilter(const QString& title, const QStringList& extensions)
{
    // For the title "Models" and the extensions "glb" and "obj" the result is "Models (*.glb *.GLB
    // *.obj *.OBJ)".
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
    return title + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QList<QUrl> urlsFromArguments(const QStringList& arguments, const QString& workingDirectory)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        // Options are dropped here; a file whose name starts with "-" has to be given as
        // "./-name".
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        if (scheme.match(argument).hasMatch()) {
            // A link is judged here, while its scheme is still as written (parsing
            // lower-cases it); what is no link of the application is ignored, as the link
            // handler would.
            const QUrl url(argument);
            if (url.isValid() && (url.isLocalFile() || parseDeepLink(argument)))
                urls.append(url);
            continue;
        }
        // An absolute argument keeps its path; only a relative one is joined to the working
        // directory.
        urls.append(QUrl::fromLocalFile(QDir(workingDirectory).absoluteFilePath(argument)));
    }
    return urls;
}

} // namespace sculptory::app
