/*
 * Prepares a crash report mail by running an external program, with a `mailto` link as the second
 * choice. `compose` starts the program and returns at once; the outcome arrives later through the
 * process's signals. Success emits `composed(true)`, while a failed start, a crash or a non-zero
 * exit code leads to `fallBack`, which shows the files in the file manager, opens the link and
 * emits `composed(false)`.
 */
#include "app/system/CrashMail.h"

#include "app/system/FileReveal.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrlQuery>

namespace sculptory::app {

CrashMail::CrashMail(FileRevealing& revealing, std::function<bool(const QUrl&)> openUrl, QString program, QObject* parent)
    : QObject(parent),
      m_revealing(revealing),
      m_openUrl(openUrl ? std::move(openUrl) : [](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      m_program(std::move(program))
{
}

QString CrashMail::subject(const QString& version)
{
    return QStringLiteral("Sculptory ") + version + QStringLiteral(" crash report");
}

QString CrashMail::body(const QList<CrashFinding>& findings, const QString& version, const QString& osVersion)
{
    QStringList names;
    // The text lists bare file names, so the folders they lie in do not appear in the mail.
    for (const CrashFinding& finding : findings)
        names.append(QFileInfo(finding.path).fileName());
    return QStringLiteral("What were you doing when it crashed? (optional, but it helps a lot). Sculptory ") + version
           + QStringLiteral(", ") + osVersion + QLatin1Char('\n') + QStringLiteral("Attached: ")
           + names.join(QStringLiteral(", "));
}

void CrashMail::compose(const QList<CrashFinding>& findings, const QString& version, const QString& osVersion,
                        const QString& supportAddress)
{
    const QString subjectText = subject(version);
    const QString bodyText = body(findings, version, osVersion);
    // Arguments go to the program as a list without a shell, so spaces, quotes and line breaks in
    // the body need no escaping.
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), subjectText, QStringLiteral("--body"),
                          bodyText};
    for (const CrashFinding& finding : findings)
        arguments << QStringLiteral("--attach") << finding.path;
    // The address is the one argument without an option name and comes after all the options.
    arguments << supportAddress;

    auto* process = new QProcess(this);
    process->setProgram(m_program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    // The lambda runs after `compose` has returned, so it holds copies of the texts and findings.
    // The process is freed with `deleteLater` because this runs inside one of its own signals.
    const auto finish = [=, this](bool ok) {
        process->deleteLater();
        if (ok)
            emit composed(true);
        else
            fallBack(findings, subjectText, bodyText, supportAddress);
    };
    connect(process, &QProcess::finished, this, [=](int exitCode, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && exitCode == 0);
    });
    // A program that cannot start never emits `finished`, so that case is handled here. A crash
    // emits both signals; filtering on `FailedToStart` keeps `finish` from running twice.
    connect(process, &QProcess::errorOccurred, this, [=](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false);
    });
    process->start();
}

void CrashMail::fallBack(const QList<CrashFinding>& findings, const QString& subject, const QString& body,
                         const QString& supportAddress)
{
    QStringList paths;
    for (const CrashFinding& finding : findings)
        paths.append(finding.path);
    // The link carries only address, subject and body, so the files are highlighted for attaching
    // by hand, as the added last line of the body asks.
    m_revealing.reveal(paths);

    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(supportAddress);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), subject);
    query.addQueryItem(QStringLiteral("body"),
                       body + QStringLiteral("\n(Please attach the files the file manager just highlighted.)"));
    mail.setQuery(query);
    if (mail.isValid())
        m_openUrl(mail);
    // False means that the program did not do the job; it is emitted whether or not the link could
    // be opened.
    emit composed(false);
}

} // namespace sculptory::app

#include "moc_CrashMail.cpp"
