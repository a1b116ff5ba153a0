/*
 * Finds the installed licence list and names the best-known pieces in it. locate() gathers the
 * possible paths in order of preference and returns the first that is a file; file() applies it to
 * the running program's folder.
 */
#include "app/system/ThirdPartyLicences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace sculptory::app::ThirdPartyLicences {

namespace {

const QString kDocFolder = QStringLiteral("doc/sculptory/");

} // namespace

std::optional<QString> locate(const QString& programFolder)
{
    // The folders near the program come first, so a program finds the list installed with it
    // before one in the data folders. For a program in /opt/s/bin the first candidate leads to
    // /opt/s/share/doc/sculptory.
    QStringList candidates{programFolder + QStringLiteral("/../share/") + kDocFolder + kFileName,
                           programFolder + QStringLiteral("/share/") + kDocFolder + kFileName};
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An empty variable counts as unset, here and for XDG_DATA_DIRS below; the values put in its
    // place are the defaults of the XDG base directory standard.
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& folder : QStringList{dataHome} + dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        candidates << folder + QLatin1Char('/') + kDocFolder + kFileName;
    for (const QString& candidate : candidates) {
        // isFile() passes over a folder of that name, and cleanPath() takes the "/../" out of the
        // first candidate.
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    }
    return std::nullopt;
}

std::optional<QString> file()
{
    return locate(QCoreApplication::applicationDirPath());
}

const QList<Piece>& namedPieces()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<Piece> pieces{
        {QStringLiteral("Qt"), QStringLiteral("GNU LGPL 3"), QStringLiteral("qtbase-everywhere-src (qt6-base)"),
         QStringLiteral("LGPL-3 or GPL-2")},
        {QStringLiteral("FFmpeg"), QStringLiteral("GNU LGPL 2.1 or later"), QStringLiteral("FFmpeg (ffmpeg)"),
         QStringLiteral("LGPL-2.1+")},
        {QStringLiteral("x264"), QStringLiteral("GNU GPL 2 or later"), QStringLiteral("x264"), QStringLiteral("GPL-2+")},
        {QStringLiteral("x265"), QStringLiteral("GNU GPL 2 or later"), QStringLiteral("x265"), QStringLiteral("GPL-2+")},
        {QStringLiteral("OpenCV"), QStringLiteral("Apache 2.0 and BSD"), QStringLiteral("OpenCV (opencv)"),
         QStringLiteral("Apache-2.0 AND BSD-3-Clause")},
        {QStringLiteral("three.js"), QStringLiteral("MIT"), QStringLiteral("three.js"), QStringLiteral("MIT")},
    };
    return pieces;
}

} // namespace sculptory::app::ThirdPartyLicences
