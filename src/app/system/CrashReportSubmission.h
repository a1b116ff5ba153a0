#pragma once

#include "app/system/CrashReportScanner.h"
#include "app/system/CrashReporting.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace sculptory::app::CrashReportSubmission {

inline constexpr int kMaxReports = 3;
inline constexpr qint64 kMaxAttachmentBytes = 32768;

// "Crash report from a previous session (Sculptory, Engine (Python)), sent from Sculptory
// 1.2.0." for the first three findings.
QString message(const QList<CrashFinding>& findings, const QString& version);

// The attachments of the first three findings, those that could be read.
QList<CrashAttachment> attachments(const QList<CrashFinding>& findings);

// Sends the three newest findings through the SDK, configuring it first once per process
// with `apiBaseURL`. `done` gets false at once for an empty list or when no finding could
// be read (the service is not contacted then), else the service's answer.
void submit(const QList<CrashFinding>& findings, const QString& version, const QUrl& apiBaseURL,
            CrashReportSubmitting& submitter, std::function<void(bool accepted)> done);

} // namespace sculptory::app::CrashReportSubmission
