/*
 * Queues opened URLs until a hook exists, and runs the quit sequence of saving, asking and
 * stopping engines through optional hooks, each skipped when unset.
 */
#include "app/entry/AppDelegate.h"

namespace sculptory::app {

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
}

void AppDelegate::open(const QList<QUrl>& urls)
{
    if (onOpen)
        onOpen(urls);
    else
        m_buffered.append(urls);
}

void AppDelegate::installOpenHook(std::function<void(const QList<QUrl>&)> hook)
{
    onOpen = std::move(hook);
    if (!m_buffered.isEmpty() && onOpen) {
        // Emptied before the call, so URLs opened from inside the hook are neither lost nor
        // delivered twice.
        const QList<QUrl> waiting = std::exchange(m_buffered, {});
        onOpen(waiting);
    }
}

QString AppDelegate::quitMessage(const QString& jobName)
{
    return QStringLiteral("\u201C") + jobName
        + QStringLiteral("\u201D is still generating. It starts again from the beginning the next time you open Sculptory.");
}

bool AppDelegate::shouldTerminate()
{
    if (isHostingTests)
        return true;
    if (autosave && !autosave(true))
        return false;
    const std::optional<QString> name = runningJobName ? runningJobName() : std::nullopt;
    // Without a prompt a running job does not hold up the quit; with one, true means stay, and the
    // engines are left running.
    if (name && prompt && prompt(quitTitle(), quitMessage(*name)))
        return false; // keep generating
    if (stopEngines)
        stopEngines();
    return true;
}

void AppDelegate::terminateWithoutAsking()
{
    if (!isHostingTests && autosave)
        autosave(false);
    if (stopEngines)
        stopEngines();
}

} // namespace sculptory::app

#include "moc_AppDelegate.cpp"
