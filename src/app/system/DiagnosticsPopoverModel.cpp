/*
 * Backs the popover with labels worked out from the copied flag and the debug setting, and with
 * actions that end in closeRequested. Showing the logs or switching the mode asks at once; copying
 * asks through a timer, which leaves the changed label on view first.
 */
#include "app/system/DiagnosticsPopoverModel.h"

#include "core/AppSettings.h"

#include <QClipboard>
#include <QGuiApplication>

namespace sculptory::app {

DiagnosticsPopoverModel::DiagnosticsPopoverModel(core::AppSettings& settings, std::function<QString()> summary,
                                                 std::function<void()> showLogs, QObject* parent)
    : QObject(parent), m_settings(settings), m_summary(std::move(summary)), m_showLogs(std::move(showLogs))
{
    // One copy leads to one close request; a repeating timer would go on asking every 1.2 seconds.
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(kCloseAfterCopy);
    connect(&m_closeTimer, &QTimer::timeout, this, &DiagnosticsPopoverModel::closeRequested);
}

QString DiagnosticsPopoverModel::copyLabel() const
{
    return m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy diagnostics");
}

QString DiagnosticsPopoverModel::developerLabel() const
{
    return m_settings.debugMode() ? QStringLiteral("Disable Developer mode") : QStringLiteral("Enable Developer mode");
}

void DiagnosticsPopoverModel::copy()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(m_summary());
    }
    // Nothing in this class resets the flag, so the signal goes out on the first copy only.
    if (!m_copied) {
        m_copied = true;
        emit copiedChanged();
    }
    // Starting a running timer restarts it: a second copy after 1000 ms moves the request to 2200
    // ms.
    m_closeTimer.start();
}

void DiagnosticsPopoverModel::showLogs()
{
    if (m_showLogs)
        m_showLogs();
    emit closeRequested();
}

void DiagnosticsPopoverModel::toggleDeveloperMode()
{
    m_settings.setDebugMode(!m_settings.debugMode());
    emit closeRequested();
}

} // namespace sculptory::app

#include "moc_DiagnosticsPopoverModel.cpp"
