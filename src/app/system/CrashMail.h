#pragma once

#include "app/system/CrashReportScanner.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace sculptory::app {

class FileRevealing;

// "Email Instead": a draft to the support address about every finding, with the reports
// attached, through the desktop's xdg-email. Where that fails (no mail program set up),
// the reports are shown selected in the file manager and a mailto: link opens with a note
// to attach them by hand.
class CrashMail : public QObject {
    Q_OBJECT

public:
    // `openUrl` opens the mailto: link (QDesktopServices::openUrl unless a test gives
    // another); `program` is the mail helper to run.
    CrashMail(FileRevealing& revealing, std::function<bool(const QUrl&)> openUrl = {},
              QString program = QStringLiteral("xdg-email"), QObject* parent = nullptr);

    static QString subject(const QString& version);
    static QString body(const QList<CrashFinding>& findings, const QString& version, const QString& osVersion);

    // Starts the draft; returns at once.
    void compose(const QList<CrashFinding>& findings, const QString& version, const QString& osVersion,
                 const QString& supportAddress);

signals:
    // The draft went to the mail program (true) or the fallback ran (false).
    void composed(bool throughMailProgram);

private:
    void fallBack(const QList<CrashFinding>& findings, const QString& subject, const QString& body,
                  const QString& supportAddress);

    FileRevealing& m_revealing;
    std::function<bool(const QUrl&)> m_openUrl;
    QString m_program;
};

} // namespace sculptory::app
